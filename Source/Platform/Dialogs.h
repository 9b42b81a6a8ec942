// Modal message boxes with the desktop platform's style flags and result codes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Framework/WindowTracking.h"

namespace vornek {

// Buttons (low four bits).
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
// Icons.
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
// Default button.
constexpr unsigned MB_DEFBUTTON1 = 0x000;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
// Modality: every box here is modal and kept above the application's windows.
constexpr unsigned MB_APPLMODAL = 0x0000;
constexpr unsigned MB_SYSTEMMODAL = 0x1000;
constexpr unsigned MB_TASKMODAL = 0x2000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

enum TMessageBoxIcon { mbiNone, mbiError, mbiQuestion, mbiWarning, mbiInformation };

// One button of a message box: the result code it answers, its label and the keys that press it.
struct TMessageBoxButton {
    int result = 0;
    // In the user's language, with an underscore before its mnemonic letter ("_Да").
    std::string label;
    bool returnKey = false; // the default button, focused when the box comes up
    bool escapeKey = false; // answered by Escape and by closing the box
};

// What a box shows: its text already split into display lines.
struct TMessageBoxLayout {
    std::string text;
    std::string caption;
    TMessageBoxIcon icon = mbiNone;
    std::vector<TMessageBoxButton> buttons; // left to right; empty for an unknown button set
    bool systemModal = false;                // kept above every other window
};

// text with each line break (LF CR as the texts here write it, also CR LF, LF or CR)
// turned into the single LF the box splits lines at.
std::string MessageBoxLines(const std::string& text);

// The box for these arguments, with button labels in Russian or English. Only a Cancel
// button or a lone OK answers Escape; a box without one ignores Escape and closing.
TMessageBoxLayout MessageBoxLayout(const std::string& text, const std::string& caption, unsigned flags, bool russian);

// label without its mnemonic marks, for a box that cannot underline letters.
std::string PlainButtonLabel(const std::string& label);

// Whether the user's language settings ask for Russian.
bool UserLanguageIsRussian();

// A desktop's own message box: shows layout as a modal dialog above owner, if any, and
// returns the result code of the button chosen, or nothing when it cannot open the display.
using TDesktopMessageBox = std::optional<int> (*)(TWindowHandle owner, const TMessageBoxLayout& layout);

// Makes MessageBox offer each box to box before SDL's; nullptr (the start-up setting) leaves
// SDL's box and standard error. The GTK dialogs install theirs with InstallGtkDialogs().
void SetDesktopMessageBox(TDesktopMessageBox box);

// Shows a modal box (UTF-8 texts) above owner, if any, and returns the result code of the
// button chosen. The desktop's own dialog, where one is installed and can open the display,
// is used first, SDL's box where it cannot. Without a display that answers the program ends with "cannot open
// display"; where SDL runs on a driver the user chose and still cannot show the box, the
// box is written to standard error and the result is 0. A display that goes away while the
// box is up ends the program with exit code 1 and a line on standard error.
int MessageBox(TWindowHandle owner, const std::string& text, const std::string& caption, unsigned flags);

} // namespace vornek
