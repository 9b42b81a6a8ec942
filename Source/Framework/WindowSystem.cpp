/*
 * Keeps the pointer to the installed window system, null until one is set.
 */
#include "Framework/WindowSystem.h"

namespace vornek {

namespace {

TWindowSystem* windowSystem = nullptr;

} // namespace

void SetWindowSystem(TWindowSystem* system) { windowSystem = system; }

TWindowSystem* WindowSystem() { return windowSystem; }

} // namespace vornek
