#pragma once
// SIGTERM and SIGINT end the program cleanly at any moment: the handler
// marks the end (ProgramEnd) and wakes the event loop, which closes the
// databases (`onSignal`) and ends every event loop running. During the
// start-up that is the loop of a question waiting for its answer: the
// question returns "no", the ones after it return at once, and main ends the
// program once the window is built.

#include <functional>

namespace ShutdownSignals {
// Catches SIGTERM and SIGINT from here on, first in main: until `install`
// they are held back (threads started meanwhile keep them held back for
// good), so whatever sets its own handlers for them in between (the log's
// crash reporter does) never sees one.
void arm();
// Takes the two signals back from whoever set a handler since `arm`, hears
// them in the event loop (needs the application object) and lets a held
// signal through: it waits in the wake-up pipe until the loop runs.
void install(std::function<void(int signal)> onSignal);
// A signal arrived and was heard: the program is ending.
bool requested();
// Hears a signal that arrived while no event loop ran (logged as in the
// loop; `onSignal` is not called): the caller ends the program itself.
void hearPending();
} // namespace ShutdownSignals
