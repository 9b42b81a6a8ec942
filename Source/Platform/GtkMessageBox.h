// Message boxes drawn by GTK 3 as the desktop's own dialogs: the theme's icon, buttons
// labelled from GTK's translations, keyboard focus that Tab and the arrow keys move. This
// module alone makes the dialogs library, the only part that links GTK.
#pragma once

#include <optional>

#include "Platform/Dialogs.h"

namespace vornek {

// Shows layout as a modal dialog, transient for and centred on owner when there is one,
// and returns the result code of the button chosen; nothing when GTK cannot open the
// display. GTK's start-up leaves the process's locale as it was.
std::optional<int> ShowGtkMessageBox(TWindowHandle owner, const TMessageBoxLayout& layout);

// Makes MessageBox show its boxes with GTK (ShowGtkMessageBox) first, SDL's box where GTK
// cannot open the display. A program that links the dialogs library calls it once at start.
void InstallGtkDialogs();

} // namespace vornek
