// Whether the X server shows any of a window. SDL 2 tells when a window is hidden or
// minimised but not when other windows cover it; on X11 the server's visibility events are
// asked for and read from SDL's system events, so that a covered window need not paint.
// Elsewhere a window never counts as covered.
#pragma once

union SDL_Event;
struct SDL_Window;

namespace vornek {

// Asks the X server for the window's visibility changes (nothing off X11).
void WatchWindowVisibility(SDL_Window* window);
// Forgets a window about to be destroyed.
void ForgetWindowVisibility(SDL_Window* window);
// True while every pixel of the window is covered by other windows.
bool WindowCovered(SDL_Window* window);
// Takes in a system event: a visibility change of a watched window is recorded. Answers
// the window when it came back into sight after being covered, otherwise null.
SDL_Window* WindowUncoveredBy(const SDL_Event& event);

} // namespace vornek
