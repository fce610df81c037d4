// The signals that ask a run to stop: every signal whose default action
// ends the program, but the faults. What each program does with them is
// its own (velkor catches them, velkor-asm blocks them and takes them at
// fixed points); the set and the end by one of them are the same.
#pragma once

#include <signal.h>

#include <span>

namespace velkor::system {

// SIGXFSZ is among them: at its default action a write past the file size
// limit would end the program on the spot, with its temporary files left.
// Caught or blocked, it lets that write fail with EFBIG, which the program
// reports as any failed write; sent from outside, it stops the run as the
// others do. SIGPIPE likewise lets a write to a closed pipe fail with
// EPIPE. SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGSYS are left alone: they
// come from a fault of the program itself, which cannot go on after one.
inline constexpr int kNamedStopSignals[] = {
    SIGINT,  SIGTERM, SIGHUP, SIGXFSZ,   SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
    SIGUSR2, SIGTRAP, SIGABRT, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The named stop signals and the real-time ones (SIGRTMIN to SIGRTMAX,
// whose numbers are known only at run time), in that order.
std::span<const int> StopSignals();

// The stop signals as a set.
sigset_t StopSignalSet();

// Whether the signal, once caught, must end the program from its handler:
// SIGABRT, after which abort() does not come back to let the run stop.
constexpr bool EndsAtOnce(int signal) { return signal == SIGABRT; }

// Ends the program as the signal would have ended it (SIGXFSZ without a
// core file: the program did not crash); safe inside a signal handler.
[[noreturn]] void EndBySignal(int signal);

}  // namespace velkor::system
