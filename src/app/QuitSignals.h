#pragma once

#include <functional>

namespace kavelo {

// A logout, a shutdown or `kill` (SIGTERM, SIGHUP, SIGINT) ends the application
// through `close`, on the UI thread, as the window's close button does: queued
// settings still reach the amplifier and the demo amplifier keeps its state. A
// second signal while that close runs changes nothing more.
void CloseOnTerminationSignals(std::function<void()> close);

}  // namespace kavelo
