// UTF-8 decoding of the text a bitmap font lays out.
#include <gtest/gtest.h>

#include <string>

#include "GLBitmapFont.h"

using namespace vornek;

TEST(BitmapFont, DecodesUTF8AndReplacesWhatIsMalformed)
{
    struct TCase {
        const char* what;
        std::string bytes;
        std::u32string codes;
    };
    const TCase cases[] = {
        {"ASCII", "Ab 1", U"Ab 1"},
        {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8", U"При"},
        {"three and four bytes", "\xE2\x82\xAC\xF0\x9F\x98\x80", U"\u20AC\U0001F600"},
        {"lone continuation", "a\x80" "b", U"a\uFFFDb"},
        {"truncated at the end", "a\xD0", U"a\uFFFD"},
        {"truncated before ASCII", "\xE2\x82" "a", U"\uFFFDa"},
        {"overlong", "\xC0\xAF", U"\uFFFD"},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD"},
        {"invalid lead", "\xFF" "x", U"\uFFFDx"},
    };
    for (const TCase& k : cases)
        EXPECT_EQ(DecodeUTF8(k.bytes), k.codes) << k.what;
}
