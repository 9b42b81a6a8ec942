#include <gtest/gtest.h>

#include <string>

#include "support/TerminalText.h"

using namespace vornek;

namespace {

TEST(TerminalText, ControlCharactersShowEscapedAndLineBreaksStay)
{
    struct TCase {
        std::string text;
        std::string shown;
    };
    const TCase cases[] = {
        {"plain text", "plain text"},
        // The library's texts break lines with CR (also LF CR, CR LF): one LF each.
        {"reading\rthe database", "reading\nthe database"},
        {"one\n\rtwo\r\nthree", "one\ntwo\nthree"},
        // Names from a file: nothing may move the cursor or drive the terminal.
        {std::string("Obj\x01") + "\x1b[2J", "Obj\\x01\\x1b[2J"},
        {"tab\there", "tab\\there"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        // Bytes above 0x7f are text in some code page, not controls.
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TerminalText(c.text), c.shown) << c.text;
}

} // namespace
