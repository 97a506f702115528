#pragma once
// SIGTERM and SIGINT end the program cleanly: the handler only wakes the
// event loop, which closes the databases (`onSignal`) and quits.

#include <functional>

namespace ShutdownSignals {
void install(std::function<void(int signal)> onSignal);
}
