#pragma once

namespace platform
{

// A signal handler runs on the stack of the thread the signal came to,
// unless that thread has an alternate signal stack; a thread whose stack has
// overflowed has none left to run it on, so without one its crash leaves no
// trace. These give the calling thread one, with an inaccessible page below
// it, unless it already has one large enough. Each is false when no stack
// could be set up.

// For a thread the program starts: the stack is released when the thread
// ends, and whatever alternate stack it had before comes back.
bool installAlternateSignalStack();

// For the main thread, once at start-up: never released, so it outlasts the
// destructors that run while the process exits.
bool installLastingAlternateSignalStack();

} // namespace platform
