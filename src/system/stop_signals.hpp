// The signals that ask a run to stop. What each program does with them is
// its own (velkor catches them, velkor-asm blocks them and takes them at
// fixed points); the set and the end by one of them are the same.
#pragma once

#include <signal.h>

namespace velkor::system {

// SIGXFSZ is among them: at its default action a write past the file size
// limit would end the program on the spot, with its temporary files left.
// Caught or blocked, it lets that write fail with EFBIG, which the program
// reports as any failed write; sent from outside, it stops the run as the
// others do.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// The stop signals as a set.
sigset_t StopSignalSet();

// Ends the program as the signal would have ended it (SIGXFSZ without a
// core file: the program did not crash); safe inside a signal handler.
[[noreturn]] void EndBySignal(int signal);

}  // namespace velkor::system
