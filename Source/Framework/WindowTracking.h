// Callbacks that run just before a platform window is destroyed, so that an OpenGL
// context living on that window is released while the window still exists.
#pragma once

#include <functional>

namespace vornek {

// A platform window, opaque above the platform layer, which alone knows what it points to.
struct TNativeWindow;
using TWindowHandle = TNativeWindow*;

using TWindowDestroyCallback = std::function<void()>;

// Registers callback for window; a null window is ignored.
void TrackWindow(TWindowHandle window, TWindowDestroyCallback callback);
// Removes every entry of window.
void UntrackWindow(TWindowHandle window);
// Called by the window layer right before it destroys window: runs the callbacks of
// window, last registered first; callbacks may untrack entries while this runs.
void NotifyWindowDestroying(TWindowHandle window);

} // namespace vornek
