#include "Platform/Dialogs.h"

#include <SDL.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <langinfo.h>

#include "Framework/SysUtils.h"
#include "Platform/Platform.h"
#include "Platform/SDLWindow.h"

namespace {

struct TButtonName {
    int result;
    const char* english;
    const char* russian;
};

const TButtonName kButtonNames[] = {
    {IDOK, "OK", "ОК"},           {IDCANCEL, "Cancel", "Отмена"}, {IDABORT, "Abort", "Прервать"},
    {IDRETRY, "Retry", "Повтор"}, {IDIGNORE, "Ignore", "Пропустить"}, {IDYES, "Yes", "Да"},
    {IDNO, "No", "Нет"},
};

std::vector<int> ButtonSet(unsigned flags)
{
    switch (flags & 0xF) {
    case MB_OK: return {IDOK};
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {};
    }
}

TMessageBoxIcon IconOf(unsigned flags)
{
    switch (flags & 0xF0) {
    case MB_ICONERROR: return mbiError;
    case MB_ICONWARNING: return mbiWarning;
    // There is no question icon; information is the closest.
    case MB_ICONQUESTION:
    case MB_ICONINFORMATION: return mbiInformation;
    default: return mbiNone;
    }
}

std::string LabelOf(int result, bool russian)
{
    for (const TButtonName& name : kButtonNames)
        if (name.result == result)
            return russian ? name.russian : name.english;
    return std::string();
}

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

Uint32 SDLIconFlag(TMessageBoxIcon icon)
{
    switch (icon) {
    case mbiError: return SDL_MESSAGEBOX_ERROR;
    case mbiWarning: return SDL_MESSAGEBOX_WARNING;
    case mbiInformation: return SDL_MESSAGEBOX_INFORMATION;
    default: return 0;
    }
}

} // namespace

std::string MessageBoxLines(const std::string& text) { return SingleLineBreaks(text); }

TMessageBoxLayout MessageBoxLayout(const std::string& text, const std::string& caption, unsigned flags, bool russian)
{
    TMessageBoxLayout layout;
    layout.text = MessageBoxLines(text);
    layout.caption = caption;
    layout.icon = IconOf(flags);
    const std::vector<int> results = ButtonSet(flags);
    size_t defaultIndex = (flags >> 8) & 0xF;
    if (defaultIndex >= results.size())
        defaultIndex = 0;
    int escapeResult = 0;
    for (int candidate : {IDCANCEL, IDNO})
        if (!escapeResult && std::find(results.begin(), results.end(), candidate) != results.end())
            escapeResult = candidate;
    if (!escapeResult && results.size() == 1)
        escapeResult = results[0];
    for (size_t i = 0; i < results.size(); ++i) {
        TMessageBoxButton button;
        button.result = results[i];
        button.label = LabelOf(results[i], russian);
        button.returnKey = i == defaultIndex;
        button.escapeKey = results[i] == escapeResult;
        layout.buttons.push_back(button);
    }
    return layout;
}

bool UserLanguageIsRussian()
{
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return std::strncmp(value, "ru", 2) == 0;
    }
    return false;
}

int MessageBox(TWindowHandle owner, const std::string& text, const std::string& caption, unsigned flags)
{
    const TMessageBoxLayout layout = MessageBoxLayout(text, caption, flags, UserLanguageIsRussian());
    if (layout.buttons.empty())
        return 0;
    RequireDisplay();
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (const TMessageBoxButton& b : layout.buttons) {
        Uint32 buttonFlags = 0;
        if (b.returnKey)
            buttonFlags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (b.escapeKey)
            buttonFlags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons.push_back(SDL_MessageBoxButtonData{buttonFlags, b.result, b.label.c_str()});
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
    const bool shown = SDL_ShowMessageBox(&data, &chosen) == 0;
    if (!shown) {
        std::fprintf(stderr, "message box could not be shown: %s\n", SDL_GetError());
        return 0;
    }
    if (chosen > 0)
        return chosen;
    // The box was closed without a button: that answers like Escape.
    for (const TMessageBoxButton& b : layout.buttons)
        if (b.escapeKey)
            return b.result;
    return 0;
}
