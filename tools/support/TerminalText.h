// Text the tools write to a terminal: messages and names that may come from a file, made
// safe to show.
#pragma once

#include <string>

namespace vornek {

// text with its line breaks made single LFs, as the library's messages mean them, and
// every other control character shown escaped ("\t", "\x01", "\x7f"), so that nothing from
// a file can move the cursor, overwrite a line or drive the terminal.
std::string TerminalText(const std::string& text);

} // namespace vornek
