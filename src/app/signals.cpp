#include "app/signals.hpp"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "system/stop_signals.hpp"

namespace velkor::app {

namespace {

volatile std::sig_atomic_t caughtSignal = 0;

// Written before kept is set; read by the handler only after it sees kept.
termios keptMode{};
int keptFd = -1;
volatile std::sig_atomic_t kept = 0;

volatile std::sig_atomic_t continued = 0;

// The files to remove, each written before its flag is set; the handler
// reads a path only after it sees the flag. One slot for each output: the
// listing, the include file and the three views.
constexpr int kRemovalSlots = 5;
char removalPaths[kRemovalSlots][PATH_MAX];
volatile std::sig_atomic_t removalKept[kRemovalSlots] = {};

void RemoveKeptFiles() {
  for (int slot = 0; slot < kRemovalSlots; ++slot) {
    if (removalKept[slot] == 0) continue;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    unlink(removalPaths[slot]);
  }
}

void OnStopSignal(int signal) {
  if (caughtSignal != 0 || system::EndsAtOnce(signal)) ExitBySignal(signal);
  const int savedErrno = errno;
  caughtSignal = signal;
  RestoreTerminalMode();
  errno = savedErrno;
}

// Sets the kept mode again without dropping it: the key mode comes back
// after the stop.
void PutBackKeptMode() {
  if (kept != 0) tcsetattr(keptFd, TCSANOW, &keptMode);
}

void OnTerminalStop(int) {
  const int savedErrno = errno;
  PutBackKeptMode();
  struct sigaction standard {};
  struct sigaction ours {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(SIGTSTP, &standard, &ours);
  // Blocked while this handler runs, the signal stops the program when it
  // is let through, and the program goes on from there after SIGCONT. In
  // an orphaned process group the system drops it and nothing stops.
  sigset_t terminalStop;
  sigemptyset(&terminalStop);
  sigaddset(&terminalStop, SIGTSTP);
  kill(getpid(), SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &terminalStop, nullptr);
  sigprocmask(SIG_BLOCK, &terminalStop, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  continued = 1;
  errno = savedErrno;
}

void OnContinue(int) { continued = 1; }

}  // namespace

void InstallStopSignals() {
  const sigset_t stops = system::StopSignalSet();
  for (const int signal : system::StopSignals()) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_mask = stops;
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
  }
}

int CaughtStopSignal() { return caughtSignal; }

void InstallJobControlSignals() {
  struct sigaction old {};
  if (sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
    struct sigaction action {};
    action.sa_handler = OnTerminalStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &action, nullptr);
  }
  struct sigaction action {};
  action.sa_handler = OnContinue;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &action, nullptr);
}

bool TakeContinued() {
  if (continued == 0) return false;
  continued = 0;
  return true;
}

void SetTerminalMode(int fd, const termios& original, const termios& mode) {
  sigset_t stops = system::StopSignalSet(), old;
  sigaddset(&stops, SIGTSTP);
  sigprocmask(SIG_BLOCK, &stops, &old);
  keptMode = original;
  keptFd = fd;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  kept = 1;
  // A signal caught earlier already asked the run to stop: leave the mode.
  if (caughtSignal == 0) tcsetattr(fd, TCSANOW, &mode);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void RestoreTerminalMode() {
  if (kept == 0) return;
  kept = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tcsetattr(keptFd, TCSANOW, &keptMode);
}

void ForgetTerminalMode() { kept = 0; }

void ExitBySignal(int signal) {
  RemoveKeptFiles();
  RestoreTerminalMode();
  system::EndBySignal(signal);
}

int RemovedOnStop::Guarded(const std::function<int()>& create) {
  const StopSignalsHeld held;
  return create();
}

int RemovedOnStop::Add(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  const StopSignalsHeld held;
  for (int slot = 0; slot < kRemovalSlots; ++slot) {
    if (removalKept[slot] != 0) continue;
    std::memcpy(removalPaths[slot], path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    removalKept[slot] = 1;
    return slot;
  }
  return -1;
}

void RemovedOnStop::Forget(int slot) {
  if (slot >= 0 && slot < kRemovalSlots) removalKept[slot] = 0;
}

RemovedOnStop& TemporariesRemovedOnStop() {
  static RemovedOnStop registry;
  return registry;
}

StopSignalsHeld::StopSignalsHeld() {
  const sigset_t stops = system::StopSignalSet();
  sigprocmask(SIG_BLOCK, &stops, &old_);
}

StopSignalsHeld::~StopSignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace velkor::app
