// An input backend for scripted runs: the keys held and the cursor are set by the run
// before each step, the screen is the frame size, and nothing reaches the desktop.
// Installed for the lifetime of the object.
#pragma once

#include <set>

#include "Framework/Input.h"

using namespace vornek;

class TScriptedInput : public TInputBackend {
public:
    explicit TScriptedInput(TPoint screen);
    ~TScriptedInput() override;
    TScriptedInput(const TScriptedInput&) = delete;
    TScriptedInput& operator=(const TScriptedInput&) = delete;

    void SetHeld(std::set<int> keys) { held_ = std::move(keys); }
    // Puts the cursor offset from the screen centre.
    void PlaceCursor(TPoint offset);

    // US layout.
    int16_t VkKeyScan(char c) override;
    bool IsKeyDown(int vk) override;
    void SetCursorVisible(bool visible) override {}
    TPoint CursorPos() override { return cursor_; }
    bool SetCursorPos(TPoint position) override;
    TPoint ScreenSize() override { return screen_; }

private:
    TInputBackend* previous_;
    TPoint screen_;
    TPoint cursor_;
    std::set<int> held_;
};
