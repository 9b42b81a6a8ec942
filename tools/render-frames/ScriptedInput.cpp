/*
 * Answers key and cursor queries from stored state while installed as the input backend, from
 * construction to destruction.
 */
#include "ScriptedInput.h"

using namespace vornek;

TScriptedInput::TScriptedInput(TPoint screen)
    : previous_(SetInputBackend(this)), screen_(screen), cursor_{screen.X / 2, screen.Y / 2}
{
}

// Nested objects must end in reverse order of creation, since this reinstalls the backend found at
// construction.
TScriptedInput::~TScriptedInput() { SetInputBackend(previous_); }

void TScriptedInput::PlaceCursor(TPoint offset)
{
    cursor_ = {screen_.X / 2 + offset.X, screen_.Y / 2 + offset.Y};
}

int16_t TScriptedInput::VkKeyScan(char c) { return DefaultLayoutVkKeyScan(c); }

bool TScriptedInput::IsKeyDown(int vk) { return held_.count(vk) != 0; }

bool TScriptedInput::SetCursorPos(TPoint position)
{
    cursor_ = position;
    return true;
}
