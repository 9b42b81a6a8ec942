// The input of a scripted run, frame by frame: keys held during a frame's step, keys whose
// key-down message is sent before it, and where the cursor is put before it.
//
// One instruction a line, frames counted from 0; '#' starts a comment:
//   A-B key K      K is held down during frames A to B
//   A-B mouse X Y  the cursor is put X, Y pixels from the screen centre before each of those steps
//   A press K      K is held during frame A only and its key-down message is sent
// A single frame number may stand for a range. K is a letter, '[', ']', F1, F2, Escape or
// LButton. Where mouse ranges overlap, the later line wins.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "Framework/Input.h"
#include "Framework/SysUtils.h"

using namespace vornek;

// A line that is not an instruction: "line N: what is wrong".
class EScriptError : public Exception {
public:
    using Exception::Exception;
};

struct TFrameInput {
    // Virtual keys down during the step.
    std::set<int> held;
    // Virtual keys whose key-down message comes before the step, in script order.
    std::vector<int> pressed;
    bool moveCursor = false;
    TPoint cursorOffset;
};

class TFrameScript {
public:
    // No instructions: nothing is held and the cursor is left alone.
    TFrameScript() = default;
    // Raises EScriptError for the first bad line.
    static TFrameScript Parse(const std::string& text);
    // Raises EScriptError when the file cannot be read, or for its first bad line.
    static TFrameScript Load(const std::string& fileName);

    TFrameInput InputAt(int frame) const;

private:
    struct TKeyRange {
        int first, last, vk;
    };
    struct TCursorRange {
        int first, last;
        TPoint offset;
    };
    struct TPress {
        int frame, vk;
    };

    std::vector<TKeyRange> keys_;
    std::vector<TCursorRange> cursor_;
    std::vector<TPress> presses_;
};

// Virtual-key code of a key name of the script, 0 for none.
int ScriptKeyCode(const std::string& name);
