// The stop signals (system/stop_signals.hpp) in velkor-asm: they stay blocked during the run
// and are taken at fixed points (while a tool runs, before the output is put
// in place), so that the run can stop its child and remove its temporary
// files before it ends by the signal.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace velkor::tools {

// Blocks the stop signals, except one that was ignored at start (nohup).
void BlockStopSignals();

// The first stop signal that arrived, taking a pending one; 0 when none.
// Only blocked signals are taken: in a program that does not block them
// (the tests) they keep their usual effect.
int TakeStopSignal();

// After a write that failed with EFBIG: drops the SIGXFSZ that the write
// itself raised, held pending by the block, since the failure is reported
// as the write's and is no request to stop.
void DropFileSizeSignal();

// Waits for the child to end and returns its wait status; -1 when it cannot
// be waited for, or when a stop signal arrived first (TakeStopSignal then
// tells it): the child is then ended and reaped.
int WaitForChild(pid_t child);

// The signal mask for a child: the caller's, with the stop signals and
// SIGCHLD unblocked.
void ChildSignalMask(sigset_t& mask);

}  // namespace velkor::tools
