// The signals that ask a run to stop. What each program does with them is
// its own (velkor catches them, velkor-asm blocks them and takes them at
// fixed points); the set and the end by one of them are the same.
#pragma once

#include <signal.h>

namespace velkor::system {

inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// SIGINT, SIGTERM and SIGHUP as a set.
sigset_t StopSignalSet();

// Ends the program as the signal would have ended it; safe inside a signal
// handler.
[[noreturn]] void EndBySignal(int signal);

}  // namespace velkor::system
