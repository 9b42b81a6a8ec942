/*
 * Makes text printable on a terminal by unifying its line breaks, then escaping the remaining
 * control bytes one by one.
 */
#include "support/TerminalText.h"

#include <cstdio>

#include "Framework/SysUtils.h"

namespace vornek {

std::string TerminalText(const std::string& text)
{
    const std::string lines = SingleLineBreaks(text);
    std::string shown;
    shown.reserve(lines.size());
    for (const char ch : lines) {
        // Unsigned, so bytes from 0x80 up, as in UTF-8, pass unchanged instead of comparing as
        // negative.
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '\n' || (byte >= 0x20 && byte != 0x7F)) {
            shown.push_back(ch);
        } else if (ch == '\t') {
            shown += "\\t";
        } else {
            // Backslash, x, two hex digits and the terminating null.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        }
    }
    return shown;
}

} // namespace vornek
