// The event source on SDL's event queue and timers. A posted message travels as one SDL
// user event of a type of its own: windowID = target identifier, code = message number,
// data1/data2 = the two parameters.
#pragma once

#include "Framework/EventSource.h"

union SDL_Event;

namespace vornek {

// The process's one SDL event source.
TEventSource& SDLEventSource();

// The framework's view of an SDL event; ekOther for events the framework does not handle.
TEvent TranslateSDLEvent(const SDL_Event& event);

} // namespace vornek
