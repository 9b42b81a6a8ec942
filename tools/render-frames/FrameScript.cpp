/*
 * Turns the text of an input script into three lists of instructions and answers which of them
 * apply to a given frame. Load reads the whole file and hands it to Parse, which goes line by line
 * and stops at the first fault with an EScriptError carrying the line number. InputAt then scans
 * the lists without changing them, so frames can be asked for in any order and more than once.
 */
#include "FrameScript.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace vornek;

namespace {

bool SameName(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Both must end together: "F1" against "F10" leaves the loop at i = 2 with b[2] still '0', so
    // it is no match.
    return i == a.size() && !b[i];
}

// A whole decimal integer of int range.
bool ParseInt(const std::string& text, int& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol does not clear errno on success, so an ERANGE left by an earlier call would reject a
    // good number.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // strtol skips leading white space, hence the test of text[0]; *end catches trailing
    // characters as in "12x".
    if (*end || errno == ERANGE || v < INT_MIN || v > INT_MAX || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    value = static_cast<int>(v);
    return true;
}

// The leading digit rules out the signs ParseInt accepts, so "-3" and "+3" are no frame numbers.
bool ParseFrame(const std::string& text, int& frame)
{
    return !text.empty() && std::isdigit(static_cast<unsigned char>(text[0])) && ParseInt(text, frame);
}

// "A-B" or "A".
bool ParseRange(const std::string& text, int& first, int& last)
{
    // Splits at the first dash: "3-7" gives 3 and 7, while "3-" fails on its empty second half and
    // "1-2-3" on "2-3".
    const size_t dash = text.find('-');
    if (dash == std::string::npos) {
        if (!ParseFrame(text, first))
            return false;
        last = first;
        return true;
    }
    return ParseFrame(text.substr(0, dash), first) && ParseFrame(text.substr(dash + 1), last);
}

[[noreturn]] void Fail(int line, const std::string& what)
{
    throw EScriptError("line " + std::to_string(line) + ": " + what);
}

int KeyOf(int line, const std::string& name)
{
    const int vk = ScriptKeyCode(name);
    if (!vk)
        Fail(line, "unknown key \"" + name + "\" (a letter, [, ], F1, F2, Escape or LButton)");
    return vk;
}

} // namespace

int ScriptKeyCode(const std::string& name)
{
    if (name.size() == 1) {
        const char c = name[0];
        if (!std::isalpha(static_cast<unsigned char>(c)) && c != '[' && c != ']')
            return 0;
        // The key that types the character, as the program's own key test finds it.
        const int16_t scan = DefaultLayoutVkKeyScan(c);
        // The low byte is the virtual key and the high byte the shift state, so "W" and "w" give
        // the same key.
        return scan == -1 ? 0 : scan & 0xFF;
    }
    if (SameName(name, "F1"))
        return VK_F1;
    if (SameName(name, "F2"))
        return VK_F2;
    if (SameName(name, "Escape"))
        return VK_ESCAPE;
    if (SameName(name, "LButton"))
        return VK_LBUTTON;
    return 0;
}

TFrameScript TFrameScript::Parse(const std::string& text)
{
    TFrameScript script;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.erase(comment);
        std::istringstream words(line);
        // Splitting on white space also drops the carriage return of CRLF line ends, which Load's
        // binary mode keeps.
        std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        if (w.empty())
            continue;
        if (w.size() < 2)
            Fail(number, "expected \"A-B key K\", \"A-B mouse DX DY\" or \"A press K\"");
        const std::string& verb = w[1];
        if (verb == "press") {
            int frame = 0;
            if (!ParseFrame(w[0], frame))
                Fail(number, "bad frame number \"" + w[0] + "\"");
            if (w.size() != 3)
                Fail(number, "expected \"A press K\"");
            script.presses_.push_back({frame, KeyOf(number, w[2])});
            continue;
        }
        if (verb != "key" && verb != "mouse")
            Fail(number, "unknown instruction \"" + verb + "\" (key, mouse or press)");
        int first = 0, last = 0;
        if (!ParseRange(w[0], first, last))
            Fail(number, "bad frame range \"" + w[0] + "\" (A-B, frames from 0)");
        if (last < first)
            Fail(number, "frame range \"" + w[0] + "\" ends before it starts");
        if (verb == "key") {
            if (w.size() != 3)
                Fail(number, "expected \"A-B key K\"");
            script.keys_.push_back({first, last, KeyOf(number, w[2])});
        } else {
            TPoint offset;
            if (w.size() != 4)
                Fail(number, "expected \"A-B mouse DX DY\"");
            // Offsets go through ParseInt rather than ParseFrame because they may be negative, for
            // left of or above the centre.
            if (!ParseInt(w[2], offset.X) || !ParseInt(w[3], offset.Y))
                Fail(number, "bad cursor offset \"" + w[2] + " " + w[3] + "\" (whole pixels)");
            script.cursor_.push_back({first, last, offset});
        }
    }
    return script;
}

TFrameScript TFrameScript::Load(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw EScriptError("cannot read " + fileName);
    std::ostringstream text;
    // An empty file inserts nothing and sets failbit on text, but str() still gives an empty
    // string, which parses to no instructions.
    text << in.rdbuf();
    try {
        return Parse(text.str());
    } catch (const EScriptError& e) {
        throw EScriptError(fileName + ": " + e.Message());
    }
}

TFrameInput TFrameScript::InputAt(int frame) const
{
    TFrameInput input;
    for (const TKeyRange& k : keys_)
        if (frame >= k.first && frame <= k.last)
            input.held.insert(k.vk);
    for (const TPress& p : presses_)
        if (p.frame == frame) {
            // A press also counts as held, so code that polls the key sees it in the same frame as
            // the message. Two press lines for one key and frame merge here but stay two entries
            // in pressed.
            input.held.insert(p.vk);
            input.pressed.push_back(p.vk);
        }
    for (const TCursorRange& c : cursor_)
        if (frame >= c.first && frame <= c.last) {
            // The loop runs on after a match, so with 0-9 and then 5-7 in the script, frame 6 ends
            // with the offset of 5-7.
            input.moveCursor = true;
            input.cursorOffset = c.offset;
        }
    return input;
}
