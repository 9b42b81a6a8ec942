#include "Framework/WindowTracking.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vornek {

namespace {

struct TTrackedWindow {
    TWindowHandle window;
    TWindowDestroyCallback callback;
    uint64_t serial;
};

std::vector<TTrackedWindow>& Entries()
{
    static std::vector<TTrackedWindow> entries;
    return entries;
}

uint64_t nextSerial = 1;

} // namespace

void TrackWindow(TWindowHandle window, TWindowDestroyCallback callback)
{
    if (!window)
        return;
    Entries().push_back({window, std::move(callback), nextSerial++});
}

void UntrackWindow(TWindowHandle window)
{
    auto& entries = Entries();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [window](const TTrackedWindow& e) { return e.window == window; }),
                  entries.end());
}

void NotifyWindowDestroying(TWindowHandle window)
{
    // Callbacks may untrack entries (their own or others): walk a list of serials and
    // skip those that are gone by the time they are reached.
    std::vector<uint64_t> serials;
    for (const TTrackedWindow& e : Entries())
        if (e.window == window)
            serials.push_back(e.serial);
    for (auto s = serials.rbegin(); s != serials.rend(); ++s) {
        auto& entries = Entries();
        auto it = std::find_if(entries.begin(), entries.end(),
                               [serial = *s](const TTrackedWindow& e) { return e.serial == serial; });
        if (it == entries.end())
            continue;
        // A copy: the callback may remove its own entry while it runs.
        TWindowDestroyCallback callback = it->callback;
        if (callback)
            callback();
    }
}

} // namespace vornek
