#include <gtest/gtest.h>

#include "Platform/Dialogs.h"

namespace {

struct TLinesCase {
    const char* text;
    const char* shown;
};

class MessageBoxLinesTest : public testing::TestWithParam<TLinesCase> {};

TEST_P(MessageBoxLinesTest, EachBreakBecomesOneLine)
{
    EXPECT_EQ(MessageBoxLines(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Breaks, MessageBoxLinesTest,
                         testing::Values(TLinesCase{"one line", "one line"},
                                         TLinesCase{"a\n\rb", "a\nb"},
                                         TLinesCase{"a\n\r\n\r\n\rb", "a\n\n\nb"},
                                         TLinesCase{"ends\n\r", "ends\n"},
                                         TLinesCase{"a\r\nb", "a\nb"},
                                         TLinesCase{"a\nb\rc", "a\nb\nc"},
                                         TLinesCase{"a\n\n\rb", "a\n\nb"},
                                         TLinesCase{"Да\n\rНет", "Да\nНет"}));

struct TLayoutCase {
    unsigned flags;
    std::vector<int> results;
    int returnResult;
    int escapeResult;
    TMessageBoxIcon icon;
};

class MessageBoxLayoutTest : public testing::TestWithParam<TLayoutCase> {};

TEST_P(MessageBoxLayoutTest, ButtonsDefaultsAndIcon)
{
    const TLayoutCase& c = GetParam();
    const TMessageBoxLayout layout = MessageBoxLayout("text", "caption", c.flags, false);
    std::vector<int> results;
    int returnResult = 0;
    int escapeResult = 0;
    for (const TMessageBoxButton& b : layout.buttons) {
        results.push_back(b.result);
        if (b.returnKey) {
            EXPECT_EQ(returnResult, 0) << "two buttons answer Enter";
            returnResult = b.result;
        }
        if (b.escapeKey) {
            EXPECT_EQ(escapeResult, 0) << "two buttons answer Escape";
            escapeResult = b.result;
        }
    }
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(returnResult, c.returnResult);
    EXPECT_EQ(escapeResult, c.escapeResult);
    EXPECT_EQ(layout.icon, c.icon);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, MessageBoxLayoutTest,
    testing::Values(
        // The start prompt: Yes/No, question, No by default, system-modal.
        TLayoutCase{MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_SYSTEMMODAL, {IDYES, IDNO}, IDNO, IDNO, mbiInformation},
        TLayoutCase{MB_OK | MB_ICONINFORMATION | MB_SYSTEMMODAL, {IDOK}, IDOK, IDOK, mbiInformation},
        TLayoutCase{MB_YESNO, {IDYES, IDNO}, IDYES, IDNO, mbiNone},
        TLayoutCase{MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONWARNING, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL,
                    mbiWarning},
        TLayoutCase{MB_OKCANCEL | MB_ICONERROR, {IDOK, IDCANCEL}, IDOK, IDCANCEL, mbiError},
        TLayoutCase{MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {IDABORT, IDRETRY, IDIGNORE}, IDRETRY, 0, mbiNone},
        // A default button beyond the set falls back to the first.
        TLayoutCase{MB_RETRYCANCEL | MB_DEFBUTTON3, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL, mbiNone},
        TLayoutCase{0x7, {}, 0, 0, mbiNone}));

TEST(MessageBoxLayout, KeepsCaptionConvertsTextAndNamesButtonsInTheChosenLanguage)
{
    const TMessageBoxLayout russian = MessageBoxLayout("a\n\rb\n\r", "Внимание", MB_YESNO, true);
    EXPECT_EQ(russian.caption, "Внимание");
    EXPECT_EQ(russian.text, "a\nb\n");
    ASSERT_EQ(russian.buttons.size(), 2u);
    EXPECT_EQ(russian.buttons[0].label, "Да");
    EXPECT_EQ(russian.buttons[1].label, "Нет");

    const TMessageBoxLayout english = MessageBoxLayout("x", "y", MB_YESNO, false);
    ASSERT_EQ(english.buttons.size(), 2u);
    EXPECT_EQ(english.buttons[0].label, "Yes");
    EXPECT_EQ(english.buttons[1].label, "No");
}

} // namespace
