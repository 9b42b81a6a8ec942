// SDL's own message box, for where the desktop's dialogs cannot start.
#pragma once

#include <optional>

#include "Platform/Dialogs.h"

namespace vornek {

// Shows layout above owner, if any, and returns the result code of the button chosen (the
// Escape button's when the box is closed, 0 when it has none); nothing when SDL cannot
// show the box.
std::optional<int> ShowSDLMessageBox(TWindowHandle owner, const TMessageBoxLayout& layout);

} // namespace vornek
