/*
 * Collects stop signals by asking for them at chosen points, without installing a handler.
 * Blocking comes first, since both the poll and the wait for a child take only stop signals found
 * blocked; what they take goes into one remembered value that later calls report again. The mask
 * for a child undoes the block, which fork and exec would otherwise pass on.
 */
#include "asm_signals.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "system/stop_signals.hpp"

namespace velkor::tools {

namespace {

int caughtSignal = 0;

// The stop signals the caller has blocked: the ones this module may take.
sigset_t BlockedStopSignals() {
  sigset_t blocked, stops;
  pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  sigemptyset(&stops);
  for (const int signal : system::StopSignals()) {
    if (sigismember(&blocked, signal) == 1) sigaddset(&stops, signal);
  }
  return stops;
}

bool IsStopSignal(int signal) {
  for (const int stop : system::StopSignals()) {
    if (signal == stop) return true;
  }
  return false;
}

void Record(int signal) {
  if (caughtSignal == 0) caughtSignal = signal;
}

}  // namespace

void BlockStopSignals() {
  // A child is waited for with SIGCHLD: an inherited "ignore" would reap
  // it unseen.
  std::signal(SIGCHLD, SIG_DFL);
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal : system::StopSignals()) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
      sigaddset(&stops, signal);
    }
  }
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

int TakeStopSignal() {
  const sigset_t stops = BlockedStopSignals();
  // A zero timeout polls: pending signals are drained one by one, and the first one recorded stays
  // the answer.
  const timespec now{0, 0};
  for (int signal; (signal = sigtimedwait(&stops, nullptr, &now)) > 0;) Record(signal);
  return caughtSignal;
}

void DropFileSizeSignal() {
  sigset_t blocked, fileSize;
  pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  // Unblocked, the signal is not held pending, so there is nothing to drain.
  if (sigismember(&blocked, SIGXFSZ) != 1) return;
  sigemptyset(&fileSize);
  sigaddset(&fileSize, SIGXFSZ);
  const timespec now{0, 0};
  while (sigtimedwait(&fileSize, nullptr, &now) > 0) {
  }
}

int WaitForChild(pid_t child) {
  sigset_t wanted = BlockedStopSignals();
  sigaddset(&wanted, SIGCHLD);
  sigset_t childSignal, before;
  sigemptyset(&childSignal);
  sigaddset(&childSignal, SIGCHLD);
  // SIGCHLD is blocked before the first waitpid: a child that ends between that call and
  // sigwaitinfo leaves the signal pending, so the wait wakes instead of sleeping on.
  pthread_sigmask(SIG_BLOCK, &childSignal, &before);
  int status = 0;
  int result = -1;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) {
      result = done == child ? status : -1;
      break;
    }
    const int signal = sigwaitinfo(&wanted, nullptr);
    if (signal > 0 && IsStopSignal(signal)) {
      Record(signal);
      kill(child, SIGTERM);
      // Waits without WNOHANG, so the child has ended and left no zombie when this returns.
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return result;
}

void ChildSignalMask(sigset_t& mask) {
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  for (const int signal : system::StopSignals()) sigdelset(&mask, signal);
  sigdelset(&mask, SIGCHLD);
}

}  // namespace velkor::tools
