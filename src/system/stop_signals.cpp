/*
 * Builds the list of stop signals, also as a sigset_t, and ends the process by a signal's default
 * action.
 */
#include "system/stop_signals.hpp"

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace velkor::system {

std::span<const int> StopSignals() {
  // Built on the first call and kept, so the returned span stays valid.
  static const std::vector<int> signals = [] {
    std::vector<int> all(std::begin(kNamedStopSignals), std::end(kNamedStopSignals));
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) all.push_back(signal);
    return all;
  }();
  return signals;
}

sigset_t StopSignalSet() {
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal : StopSignals()) sigaddset(&stops, signal);
  return stops;
}

void EndBySignal(int signal) {
  if (signal == SIGXFSZ) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
  }
  std::signal(signal, SIG_DFL);
  // A handler normally runs with its own signal blocked, and raise would only leave it pending.
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  std::raise(signal);
  std::_Exit(128 + signal);  // not reached unless the signal is blocked elsewhere
}

}  // namespace velkor::system
