#include "Platform/Dialogs.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "Framework/SysUtils.h"
#include "Platform/Platform.h"
#include "Platform/SDLMessageBox.h"

namespace vornek {

namespace {

struct TButtonName {
    int result;
    const char* english;
    const char* russian;
};

// Each label's mnemonic letter follows its underscore; no two labels of one set share one.
const TButtonName kButtonNames[] = {
    {IDOK, "_OK", "_ОК"},           {IDCANCEL, "_Cancel", "О_тмена"}, {IDABORT, "_Abort", "_Прервать"},
    {IDRETRY, "_Retry", "П_овтор"}, {IDIGNORE, "_Ignore", "П_ропустить"}, {IDYES, "_Yes", "_Да"},
    {IDNO, "_No", "_Нет"},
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
    case MB_ICONQUESTION: return mbiQuestion;
    case MB_ICONWARNING: return mbiWarning;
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

// The desktop's box that SetDesktopMessageBox installed; none until a program asks for one,
// so that a program without the desktop's libraries still has SDL's boxes.
TDesktopMessageBox desktopMessageBox = nullptr;

// The last way to tell the user: the box as text, and the answer it counts as.
void WriteToStandardError(const TMessageBoxLayout& layout, const char* reason)
{
    std::fprintf(stderr, "message box could not be shown: %s\n%s\n%s\n", reason, layout.caption.c_str(),
                 layout.text.c_str());
}

// While a box is up the pointer must reach it: SDL's relative mouse mode, which mouse look
// uses while the cursor is hidden, holds the pointer in our window, so it lets go until the
// box is answered.
class TRelativeMouseSuspension {
public:
    TRelativeMouseSuspension()
        : suspended_(SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetRelativeMouseMode())
    {
        if (suspended_)
            SDL_SetRelativeMouseMode(SDL_FALSE);
    }
    ~TRelativeMouseSuspension()
    {
        if (suspended_)
            SDL_SetRelativeMouseMode(SDL_TRUE);
    }
    TRelativeMouseSuspension(const TRelativeMouseSuspension&) = delete;
    TRelativeMouseSuspension& operator=(const TRelativeMouseSuspension&) = delete;

private:
    bool suspended_;
};

} // namespace

std::string MessageBoxLines(const std::string& text) { return SingleLineBreaks(text); }

void SetDesktopMessageBox(TDesktopMessageBox box) { desktopMessageBox = box; }

TMessageBoxLayout MessageBoxLayout(const std::string& text, const std::string& caption, unsigned flags, bool russian)
{
    TMessageBoxLayout layout;
    layout.text = MessageBoxLines(text);
    layout.caption = caption;
    layout.icon = IconOf(flags);
    layout.systemModal = (flags & MB_SYSTEMMODAL) != 0;
    const std::vector<int> results = ButtonSet(flags);
    size_t defaultIndex = (flags >> 8) & 0xF;
    if (defaultIndex >= results.size())
        defaultIndex = 0;
    int escapeResult = 0;
    if (std::find(results.begin(), results.end(), IDCANCEL) != results.end())
        escapeResult = IDCANCEL;
    else if (results.size() == 1)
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

std::string PlainButtonLabel(const std::string& label)
{
    std::string plain = label;
    plain.erase(std::remove(plain.begin(), plain.end(), '_'), plain.end());
    return plain;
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
    TRelativeMouseSuspension pointerFree;
    if (desktopMessageBox)
        if (const std::optional<int> chosen = desktopMessageBox(owner, layout))
            return *chosen;
    // SDL's box may not come up on its offscreen or dummy drivers: without a display the
    // program ends here.
    RequireDisplay();
    if (const std::optional<int> chosen = ShowSDLMessageBox(owner, layout))
        return *chosen;
    WriteToStandardError(layout, SDL_GetError());
    return 0;
}

} // namespace vornek
