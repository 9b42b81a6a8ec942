#include "Framework/Messages.h"

#include <SDL.h>

#include <map>
#include <mutex>
#include <unordered_map>

#include "Platform/Platform.h"

namespace {

// The tables below are created on first use and never destroyed: targets and timers may
// still be around while static objects are torn down, and the timer thread may still run.
std::unordered_map<uint32_t, TMessageTarget*>& Targets()
{
    static auto* targets = new std::unordered_map<uint32_t, TMessageTarget*>();
    return *targets;
}

uint32_t NextTargetId()
{
    static uint32_t last = 0;
    return ++last;
}

// Every posted message travels as one SDL user event: windowID = target identifier,
// code = message number, data1/data2 = the two parameters.
uint32_t PostedEventType()
{
    static const uint32_t type = SDL_RegisterEvents(1);
    return type;
}

struct TTimer {
    uint32_t targetId = 0;
    uintptr_t id = 0;
    SDL_TimerID sdlId = 0;
    bool pending = false;
};

struct TTimerTable {
    std::mutex lock;
    // By serial number; the SDL callback knows only the serial, never a pointer.
    std::map<uintptr_t, TTimer> timers;
    uintptr_t lastSerial = 0;

    std::map<uintptr_t, TTimer>::iterator Find(uint32_t targetId, uintptr_t id)
    {
        for (auto it = timers.begin(); it != timers.end(); ++it)
            if (it->second.targetId == targetId && it->second.id == id)
                return it;
        return timers.end();
    }
};

TTimerTable& Timers()
{
    static auto* table = new TTimerTable();
    return *table;
}

bool PushPosted(uint32_t targetId, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const uint32_t type = PostedEventType();
    if (type == static_cast<uint32_t>(-1))
        return false;
    SDL_Event event{};
    event.user.type = type;
    event.user.windowID = targetId;
    event.user.code = static_cast<Sint32>(msg);
    event.user.data1 = reinterpret_cast<void*>(wParam);
    event.user.data2 = reinterpret_cast<void*>(lParam);
    return SDL_PushEvent(&event) == 1;
}

// Runs on SDL's timer thread.
Uint32 TimerCallback(Uint32 interval, void* param)
{
    const auto serial = reinterpret_cast<uintptr_t>(param);
    TTimerTable& table = Timers();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.timers.find(serial);
    if (it == table.timers.end())
        return 0;
    if (!it->second.pending)
        it->second.pending = PushPosted(it->second.targetId, WM_TIMER, it->second.id, 0);
    return interval;
}

void KillTimersOf(uint32_t targetId)
{
    TTimerTable& table = Timers();
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto it = table.timers.begin(); it != table.timers.end();) {
        if (it->second.targetId == targetId) {
            SDL_RemoveTimer(it->second.sdlId);
            it = table.timers.erase(it);
        } else {
            ++it;
        }
    }
}

void ClearTimerPending(uint32_t targetId, uintptr_t id)
{
    TTimerTable& table = Timers();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.Find(targetId, id);
    if (it != table.timers.end())
        it->second.pending = false;
}

uint32_t currentMessageTime = 0;

} // namespace

TMessageTarget::TMessageTarget() : targetId_(NextTargetId())
{
    Targets()[targetId_] = this;
}

TMessageTarget::~TMessageTarget()
{
    KillTimersOf(targetId_);
    Targets().erase(targetId_);
}

void TUtilityWindow::WndProc(TMessage& message)
{
    if (handler_)
        handler_(message);
}

UINT RegisterWindowMessage(const std::string& name)
{
    static auto* registered = new std::map<std::string, UINT>();
    auto it = registered->find(name);
    if (it != registered->end())
        return it->second;
    const uint32_t number = SDL_RegisterEvents(1);
    if (number == static_cast<uint32_t>(-1))
        return 0;
    registered->emplace(name, number);
    return number;
}

bool PostMessage(TMessageTarget* target, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!StartSDLSubSystems(SDL_INIT_EVENTS))
        return false;
    return PushPosted(target ? target->TargetId() : 0, msg, wParam, lParam);
}

uintptr_t SetTimer(TMessageTarget* target, uintptr_t id, uint32_t elapseMs)
{
    if (!target || !StartSDLSubSystems(SDL_INIT_TIMER | SDL_INIT_EVENTS))
        return 0;
    TTimerTable& table = Timers();
    std::lock_guard<std::mutex> guard(table.lock);
    auto old = table.Find(target->TargetId(), id);
    if (old != table.timers.end()) {
        SDL_RemoveTimer(old->second.sdlId);
        table.timers.erase(old);
    }
    const uintptr_t serial = ++table.lastSerial;
    TTimer& timer = table.timers[serial];
    timer.targetId = target->TargetId();
    timer.id = id;
    // SDL treats an interval of 0 as "stop".
    timer.sdlId = SDL_AddTimer(elapseMs > 0 ? elapseMs : 1, TimerCallback, reinterpret_cast<void*>(serial));
    if (timer.sdlId == 0) {
        table.timers.erase(serial);
        return 0;
    }
    return id;
}

bool KillTimer(TMessageTarget* target, uintptr_t id)
{
    if (!target)
        return false;
    TTimerTable& table = Timers();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.Find(target->TargetId(), id);
    if (it == table.timers.end())
        return false;
    SDL_RemoveTimer(it->second.sdlId);
    table.timers.erase(it);
    return true;
}

uint32_t GetMessageTime() { return currentMessageTime; }

void SetMessageTime(uint32_t ticks) { currentMessageTime = ticks; }

uint32_t GetTickCount() { return SDL_GetTicks(); }

void Sleep(uint32_t milliseconds) { SDL_Delay(milliseconds); }

bool QueryPerformanceCounter(int64_t* count)
{
    *count = static_cast<int64_t>(SDL_GetPerformanceCounter());
    return true;
}

bool QueryPerformanceFrequency(int64_t* frequency)
{
    *frequency = static_cast<int64_t>(SDL_GetPerformanceFrequency());
    return *frequency != 0;
}

bool DispatchPostedMessage(const SDL_Event& event, const std::function<void(TMessage& message)>& threadHandler)
{
    if (event.type != PostedEventType())
        return false;
    TMessage message;
    message.Msg = static_cast<UINT>(event.user.code);
    message.WParam = reinterpret_cast<WPARAM>(event.user.data1);
    message.LParam = reinterpret_cast<LPARAM>(event.user.data2);
    const uint32_t targetId = event.user.windowID;
    if (targetId == 0) {
        if (threadHandler)
            threadHandler(message);
        return true;
    }
    if (message.Msg == WM_TIMER)
        ClearTimerPending(targetId, message.WParam);
    auto it = Targets().find(targetId);
    if (it != Targets().end())
        it->second->WndProc(message);
    return true;
}
