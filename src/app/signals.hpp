// The stop signals during a run (every signal whose default action ends
// the program, but the faults: see system/stop_signals.hpp): the handler
// puts the terminal back at once and asks the run to stop; the program then
// removes its temporary outputs and ends with the signal's usual status.
// SIGABRT ends it from the handler, as abort() does not come back. The
// SIGXFSZ of a write past the file size limit comes with that write's
// EFBIG, which ends the run as a failed write; the SIGPIPE of a write to a
// closed pipe ends the program by SIGPIPE once the temporaries are gone.
#pragma once

#include <signal.h>
#include <termios.h>

#include <functional>
#include <string>

#include "system/files.hpp"

namespace velkor::app {

// Installs the handlers, except for a signal that was ignored at start
// (nohup, background jobs). A second stop signal ends the program at
// once, with the terminal already put back by the first and the files
// kept for removal removed.
void InstallStopSignals();

// The first stop signal caught, or 0. Safe to test from the hot path.
int CaughtStopSignal();

// Sets `mode` on the terminal `fd` and keeps `original` to put back when
// the run ends or a stop signal arrives; no signal can come in between.
void SetTerminalMode(int fd, const termios& original, const termios& mode);
// Puts the kept mode back (once); safe inside a signal handler.
void RestoreTerminalMode();
// Drops the kept mode without setting it: the terminal is no longer ours
// to set (the program went on in the background).
void ForgetTerminalMode();

// Ctrl-Z during a run: the SIGTSTP handler puts the kept mode back and
// then stops the program as the signal would have. SIGCONT, and the end
// of such a stop, are noted for the console to act on at its next call.
// SIGTSTP ignored at start stays ignored.
void InstallJobControlSignals();
// Whether the program was continued since the last call.
bool TakeContinued();

// Ends the program as the signal would have ended it, after removing the
// files kept for removal; safe inside a signal handler.
[[noreturn]] void ExitBySignal(int signal);

// The temporary outputs that a stop signal's end of the program removes.
// Each is made and kept with the stop signals held back, so that none can
// end the program before the file is kept.
class RemovedOnStop final : public system::TemporaryRegistry {
 public:
  int Guarded(const std::function<int()>& create) override;
  // The slot that keeps the file, or -1 when every slot is taken.
  int Add(const std::string& path) override;
  // Frees the slot: the file is renamed or removed already.
  void Forget(int slot) override;
};

// The one registry that the signal handler reads.
RemovedOnStop& TemporariesRemovedOnStop();

// Holds the stop signals back while it lives; one that comes meanwhile is
// delivered at its end.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

}  // namespace velkor::app
