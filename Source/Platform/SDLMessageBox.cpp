#include "Platform/SDLMessageBox.h"

#include <SDL.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>

#include "Platform/SDLWindow.h"

namespace vornek {

namespace {

// SDL's X11 box draws its text through the C library's locale and shows nothing of a
// UTF-8 text under a non-UTF-8 one, so the environment asks for a UTF-8 locale while it runs.
class TUtf8LocaleScope {
public:
    TUtf8LocaleScope()
    {
        if (EnvironmentLocaleIsUtf8())
            return;
        const char* old = std::getenv("LC_ALL");
        hadOld_ = old != nullptr;
        if (hadOld_)
            old_ = old;
        setenv("LC_ALL", "C.UTF-8", 1);
        changed_ = true;
    }
    ~TUtf8LocaleScope()
    {
        if (!changed_)
            return;
        if (hadOld_)
            setenv("LC_ALL", old_.c_str(), 1);
        else
            unsetenv("LC_ALL");
    }
    TUtf8LocaleScope(const TUtf8LocaleScope&) = delete;
    TUtf8LocaleScope& operator=(const TUtf8LocaleScope&) = delete;

private:
    static bool EnvironmentLocaleIsUtf8()
    {
        const std::string saved = std::setlocale(LC_CTYPE, nullptr);
        bool utf8 = false;
        if (std::setlocale(LC_CTYPE, ""))
            utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
        std::setlocale(LC_CTYPE, saved.c_str());
        return utf8;
    }

    bool changed_ = false;
    bool hadOld_ = false;
    std::string old_;
};

// SDL has no question icon; information is the closest.
Uint32 SDLIconFlag(TMessageBoxIcon icon)
{
    switch (icon) {
    case mbiError: return SDL_MESSAGEBOX_ERROR;
    case mbiWarning: return SDL_MESSAGEBOX_WARNING;
    case mbiQuestion:
    case mbiInformation: return SDL_MESSAGEBOX_INFORMATION;
    default: return 0;
    }
}

} // namespace

std::optional<int> ShowSDLMessageBox(TWindowHandle owner, const TMessageBoxLayout& layout)
{
    std::vector<std::string> labels;
    for (const TMessageBoxButton& b : layout.buttons)
        labels.push_back(PlainButtonLabel(b.label));
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (size_t i = 0; i < layout.buttons.size(); ++i) {
        const TMessageBoxButton& b = layout.buttons[i];
        Uint32 buttonFlags = 0;
        if (b.returnKey)
            buttonFlags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (b.escapeKey)
            buttonFlags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons.push_back(SDL_MessageBoxButtonData{buttonFlags, b.result, labels[i].c_str()});
    }
    SDL_MessageBoxData data{};
    data.flags = SDLIconFlag(layout.icon) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.window = SDLWindowOf(owner);
    data.title = layout.caption.c_str();
    data.message = layout.text.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    TUtf8LocaleScope utf8;
    int chosen = 0;
    // SDL's X11 box now and then fails to come up right after another box closed; a failed
    // attempt shows nothing, so it is tried again before the box counts as not shown.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        if (attempt > 0)
            SDL_Delay(50);
        shown = SDL_ShowMessageBox(&data, &chosen) == 0;
    }
    if (!shown) {
        // The box fails too when its display went away while it was up: SDL's own connection
        // to that display then notices, and Xlib ends the program with a word on standard error.
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_PumpEvents();
        return std::nullopt;
    }
    if (chosen > 0)
        return chosen;
    // The box was closed without a button: that answers like Escape.
    for (const TMessageBoxButton& b : layout.buttons)
        if (b.escapeKey)
            return b.result;
    return 0;
}

} // namespace vornek
