/*
 * Holds the one installed window system, null until SetWindowSystem is called.
 */
#include "Framework/WindowSystem.h"

namespace {

TWindowSystem* windowSystem = nullptr;

} // namespace

void SetWindowSystem(TWindowSystem* system) { windowSystem = system; }

TWindowSystem* WindowSystem() { return windowSystem; }
