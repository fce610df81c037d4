#include "app/signals.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace velkor::app {

namespace {

volatile std::sig_atomic_t caughtSignal = 0;

// Written before kept is set; read by the handler only after it sees kept.
termios keptMode{};
int keptFd = -1;
volatile std::sig_atomic_t kept = 0;

volatile std::sig_atomic_t continued = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnStopSignal(int signal) {
  const int savedErrno = errno;
  if (caughtSignal == 0) caughtSignal = signal;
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
  for (const int signal : kStopSignals) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int other : kStopSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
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
  sigset_t stops, old;
  sigemptyset(&stops);
  for (const int signal : kStopSignals) sigaddset(&stops, signal);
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
  RestoreTerminalMode();
  std::signal(signal, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  std::raise(signal);
  std::_Exit(128 + signal);  // not reached unless the signal is blocked elsewhere
}

}  // namespace velkor::app
