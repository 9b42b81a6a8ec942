/*
 * Checks the message box code at three levels: the helpers for line breaks and button labels, the
 * layout worked out from the flags, and whole MessageBox calls in a process that has no display.
 * The layout tests compare plain data and open no window. The MessageBox tests change the
 * environment through a scope object and capture standard error, where the box text lands when
 * nothing can show it. The desktop hook outlives the call that sets it, so the test that installs
 * one takes it out again after each case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Dialogs.h"

using namespace vornek;

namespace {

// Sets environment variables (unsets those without a value) while it lives.
class TEnvironmentScope {
public:
    using TSetting = std::pair<std::string, std::optional<std::string>>;

    // Records the present value of each variable before changing it, so the destructor can put it
    // back. A setting of nullopt means unset, which differs from an empty string. Names should be
    // distinct: values are restored in the order saved, so a name given twice would end up with
    // its first new value instead of the original one.
    explicit TEnvironmentScope(std::vector<TSetting> settings)
    {
        for (const auto& [name, value] : settings) {
            // The pointer from getenv may stop being valid once the environment is changed, so the
            // text is copied into a string before the setenv or unsetenv below.
            const char* old = std::getenv(name.c_str());
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    ~TEnvironmentScope()
    {
        // A variable that was absent before is unset again rather than left as an empty string,
        // because code reading it with getenv can tell the two apart.
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // A copy would restore the same variables a second time, possibly after other code had changed
    // them, so copying is ruled out.
    TEnvironmentScope(const TEnvironmentScope&) = delete;
    TEnvironmentScope& operator=(const TEnvironmentScope&) = delete;

private:
    // Holds the values from before the scope; nullopt marks a variable that was not set.
    std::vector<TSetting> saved_;
};

struct TLinesCase {
    const char* text;
    const char* shown;
};

class MessageBoxLinesTest : public testing::TestWithParam<TLinesCase> {};

// A break may be a pair in either order or a single character, and each counts once. In "a\n\n\rb"
// the first \n stands alone and the following \n\r is a pair, which gives two breaks: "a\n\nb".
TEST_P(MessageBoxLinesTest, EachBreakBecomesOneLine)
{
    EXPECT_EQ(MessageBoxLines(GetParam().text), GetParam().shown);
}

// The rows cover text without a break, repeated pairs, a break at the very end (kept, not
// trimmed), the pair in the other order, lone characters, and text outside ASCII, which must come
// through unchanged.
INSTANTIATE_TEST_SUITE_P(Breaks, MessageBoxLinesTest,
                         testing::Values(TLinesCase{"one line", "one line"},
                                         TLinesCase{"a\n\rb", "a\nb"},
                                         TLinesCase{"a\n\r\n\r\n\rb", "a\n\n\nb"},
                                         TLinesCase{"ends\n\r", "ends\n"},
                                         TLinesCase{"a\r\nb", "a\nb"},
                                         TLinesCase{"a\nb\rc", "a\nb\nc"},
                                         TLinesCase{"a\n\n\rb", "a\n\nb"},
                                         TLinesCase{"Да\n\rНет", "Да\nНет"}));

// One set of style flags with the layout expected from it. In returnResult and escapeResult, 0
// means that no button answers that key.
struct TLayoutCase {
    unsigned flags;
    // Compared as a whole vector, so the order of the buttons counts as well as their number.
    std::vector<int> results;
    int returnResult;
    int escapeResult;
    TMessageBoxIcon icon;
    bool systemModal;
};

class MessageBoxLayoutTest : public testing::TestWithParam<TLayoutCase> {};

TEST_P(MessageBoxLayoutTest, ButtonsDefaultsIconAndModality)
{
    const TLayoutCase& c = GetParam();
    // The last argument chooses English labels, which this test does not compare.
    const TMessageBoxLayout layout = MessageBoxLayout("text", "caption", c.flags, false);
    std::vector<int> results;
    // Both start at 0, the value the table uses for "no button". That also lets the loop notice a
    // second claimant: by then the variable already holds the first button's result and the check
    // against 0 fails.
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
    EXPECT_EQ(layout.systemModal, c.systemModal);
}

// The default button decides who answers Enter: MB_DEFBUTTON2 on Abort/Retry/Ignore gives IDRETRY,
// the second of the three. Escape goes to Cancel where the set has one, or to a lone OK, and
// otherwise stays 0. The last row expects flags that name no known set to give no buttons at all.
INSTANTIATE_TEST_SUITE_P(
    Styles, MessageBoxLayoutTest,
    testing::Values(
        // The start prompt: Yes/No, question, No by default, system-modal; without Cancel
        // nothing answers Escape.
        TLayoutCase{MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_SYSTEMMODAL, {IDYES, IDNO}, IDNO, 0, mbiQuestion, true},
        // The other boxes: a lone OK answers Escape too.
        TLayoutCase{MB_OK | MB_ICONINFORMATION | MB_SYSTEMMODAL, {IDOK}, IDOK, IDOK, mbiInformation, true},
        TLayoutCase{MB_YESNO, {IDYES, IDNO}, IDYES, 0, mbiNone, false},
        TLayoutCase{MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONWARNING, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL,
                    mbiWarning, false},
        TLayoutCase{MB_OKCANCEL | MB_ICONERROR | MB_TASKMODAL, {IDOK, IDCANCEL}, IDOK, IDCANCEL, mbiError, false},
        TLayoutCase{MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {IDABORT, IDRETRY, IDIGNORE}, IDRETRY, 0, mbiNone, false},
        // A default button beyond the set falls back to the first.
        TLayoutCase{MB_RETRYCANCEL | MB_DEFBUTTON3, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL, mbiNone, false},
        TLayoutCase{0x7, {}, 0, 0, mbiNone, false}));

// Uses the same flags in both languages, so a difference in the labels can come only from the
// language argument. The underscore in a label marks the letter after it as the mnemonic.
TEST(MessageBoxLayout, KeepsCaptionConvertsTextAndNamesButtonsInTheChosenLanguageWithMnemonics)
{
    const TMessageBoxLayout russian = MessageBoxLayout("a\n\rb\n\r", "Внимание", MB_YESNO, true);
    EXPECT_EQ(russian.caption, "Внимание");
    EXPECT_EQ(russian.text, "a\nb\n");
    // This has to be an ASSERT, because the lines below index the vector and a shorter one would
    // be read past its end.
    ASSERT_EQ(russian.buttons.size(), 2u);
    EXPECT_EQ(russian.buttons[0].label, "_Да");
    EXPECT_EQ(russian.buttons[1].label, "_Нет");

    const TMessageBoxLayout english = MessageBoxLayout("x", "y", MB_YESNO, false);
    ASSERT_EQ(english.buttons.size(), 2u);
    EXPECT_EQ(english.buttons[0].label, "_Yes");
    EXPECT_EQ(english.buttons[1].label, "_No");
}

// Walks the button sets by counting up from MB_OK to MB_RETRYCANCEL, so it relies on those
// constants being consecutive.
TEST(MessageBoxLayout, NoTwoButtonsOfASetShareAMnemonic)
{
    for (unsigned set = MB_OK; set <= MB_RETRYCANCEL; ++set)
        for (bool russian : {false, true}) {
            // Starts empty for each set and language, since mnemonics need to differ only among
            // buttons shown together.
            std::vector<std::string> letters;
            // The loop binds to a member of the returned layout, which keeps the whole temporary
            // alive until the loop ends.
            for (const TMessageBoxButton& b : MessageBoxLayout("", "", set, russian).buttons) {
                const size_t mark = b.label.find('_');
                // Stops here when the mark is missing: npos + 1 wraps round to 0, so the code
                // below would take the first letter of the label for a mnemonic.
                ASSERT_NE(mark, std::string::npos) << b.label;
                // The mnemonic letter is one UTF-8 character: one byte, or two for Cyrillic.
                const std::string letter = b.label.substr(mark + 1, (b.label[mark + 1] & 0x80) ? 2 : 1);
                // Looks the letter up before adding it, so any earlier match belongs to another
                // button of the same set.
                EXPECT_EQ(std::count(letters.begin(), letters.end(), letter), 0) << b.label;
                letters.push_back(letter);
            }
        }
}

// The mark may stand before the first letter or inside the word, and a label without one comes
// back unchanged.
TEST(PlainButtonLabel, DropsTheMnemonicMark)
{
    EXPECT_EQ(PlainButtonLabel("_Да"), "Да");
    EXPECT_EQ(PlainButtonLabel("П_овтор"), "Повтор");
    EXPECT_EQ(PlainButtonLabel("OK"), "OK");
}

// With no display and SDL on the offscreen driver the user chose, neither GTK nor SDL can
// show the box: it is written to standard error and counts as not answered, which the
// prompt takes as acceptance.
TEST(MessageBox, WhereNoBoxCanBeShownWritesTheBoxToStandardErrorAndAnswersNothing)
{
    TEnvironmentScope noDisplay({{"DISPLAY", std::nullopt},
                                 {"WAYLAND_DISPLAY", std::nullopt},
                                 {"SDL_VIDEODRIVER", std::string("offscreen")}});
    // Capture has to start before the call and be read before the checks, so that the text is held
    // as a string and can be printed if a check fails.
    testing::internal::CaptureStderr();
    const int answer = MessageBox(nullptr, "first\n\rsecond", "Внимание", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, 0);
    EXPECT_NE(written.find("Внимание\nfirst\nsecond\n"), std::string::npos) << written;
}

// The installed desktop box is asked first and its answer returned as given; where it cannot
// open the display the box goes on to SDL's and then to standard error, as without one.
TEST(MessageBox, OffersEachBoxToTheInstalledDesktopBoxFirst)
{
    // A desktopAnswer of nullopt plays a desktop box that cannot open the display, which sends the
    // call on to the later ways of showing it.
    struct TCase {
        std::optional<int> desktopAnswer;
        int expected;
        bool writtenToStandardError;
    };
    // Static because the hook below is a lambda without captures, which can still reach variables
    // of static storage.
    static TMessageBoxLayout offered;
    static std::optional<int> answer;
    const TCase cases[] = {{IDNO, IDNO, false}, {std::nullopt, 0, true}};
    TEnvironmentScope noDisplay({{"DISPLAY", std::nullopt},
                                 {"WAYLAND_DISPLAY", std::nullopt},
                                 {"SDL_VIDEODRIVER", std::string("offscreen")}});
    for (const TCase& c : cases) {
        // Cleared for each case, so a layout left by the previous case cannot satisfy the checks
        // when the hook is not called.
        offered = TMessageBoxLayout();
        answer = c.desktopAnswer;
        SetDesktopMessageBox([](TWindowHandle, const TMessageBoxLayout& layout) {
            offered = layout;
            return answer;
        });
        testing::internal::CaptureStderr();
        const int result = MessageBox(nullptr, "first\r\nsecond", "Внимание", MB_YESNO | MB_DEFBUTTON2);
        const std::string written = testing::internal::GetCapturedStderr();
        // Removed before the checks, since a failing ASSERT below leaves the test at once and
        // would otherwise leave the hook installed for later tests.
        SetDesktopMessageBox(nullptr);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(offered.caption, "Внимание");
        EXPECT_EQ(offered.text, "first\nsecond");
        ASSERT_EQ(offered.buttons.size(), 2u);
        // MB_DEFBUTTON2 must already be worked out in the layout the hook receives: the second
        // button, index 1, answers Enter.
        EXPECT_TRUE(offered.buttons[1].returnKey);
        // Compares two truth values: the text must appear when the hook declined and must be
        // absent when it answered IDNO.
        EXPECT_EQ(written.find("Внимание\nfirst\nsecond\n") != std::string::npos, c.writtenToStandardError) << written;
    }
}

} // namespace
