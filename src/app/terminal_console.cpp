#include "app/terminal_console.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "app/signals.hpp"

namespace velkor::app {

namespace {

// The status is drawn about 20 times a second; keys are looked for about
// 50 times a second. Both are timed by the coarse clock, which the kernel
// serves without a system call, at ticks that come every few hundred items.
constexpr int64_t kDrawIntervalNs = 50'000'000;
constexpr int64_t kPollIntervalNs = 20'000'000;

// The pass lines take the two rows that BeforePasses reserved above the
// cursor; the cursor waits below them between updates.
constexpr int kRowsBelowPass1 = 2;

constexpr unsigned char kEsc = 27;

#ifdef CLOCK_MONOTONIC_COARSE
constexpr clockid_t kCoarseClock = CLOCK_MONOTONIC_COARSE;
#else
constexpr clockid_t kCoarseClock = CLOCK_MONOTONIC;
#endif

int64_t CoarseNowNs() {
  timespec now{};
  clock_gettime(kCoarseClock, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A display write that fails (a terminal hung up) is dropped: the
// progress lines never stop a run.
void WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes += put;
    size -= static_cast<size_t>(put);
  }
}

int TerminalColumns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

bool InForeground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

ConsoleAction ActionForKey(unsigned char key) {
  const int upper = std::toupper(key);
  if (key == kEsc || upper == 'Q') return ConsoleAction::kStop;
  if (upper == 'E') return ConsoleAction::kEndPass;
  return ConsoleAction::kContinue;
}

}  // namespace

TerminalConsole::Terminals TerminalConsole::Detect() {
  Terminals terminals;
  if (isatty(STDOUT_FILENO)) terminals.display = STDOUT_FILENO;
  // Changing the mode of a terminal from a background job would stop it.
  if (isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
    terminals.keys = STDIN_FILENO;
  }
  return terminals;
}

void TerminalConsole::BeforePasses() {
  if (terminals_.display >= 0 || terminals_.keys >= 0) InstallJobControlSignals();
  if (terminals_.keys >= 0) StartKeyMode();
  if (terminals_.display < 0) return;
  std::fflush(stdout);
  columns_ = TerminalColumns(terminals_.display);
  // Two line ends make room for the pass lines, scrolling the screen when
  // the cursor is on the bottom row; the cursor ends up below them.
  WriteAll(terminals_.display, "\r\n\r\n", 4);
}

void TerminalConsole::StartKeyMode() {
  termios mode{};
  if (tcgetattr(terminals_.keys, &mode) != 0) {
    terminals_.keys = -1;
    return;
  }
  keyTerminal_ = terminals_.keys;
  originalMode_ = mode;
  keyMode_ = mode;
  keyMode_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keyMode_.c_cc[VMIN] = 0;
  keyMode_.c_cc[VTIME] = 0;
  SetTerminalMode(terminals_.keys, originalMode_, keyMode_);
  keyModeSet_ = true;
}

void TerminalConsole::CatchUpAfterContinue() {
  if (TakeContinued()) Resume();
}

// The shell has had the terminal: it may have put back line mode and
// written below the pass lines. In the foreground the key mode comes back
// (the mode kept from the start stays the one put back at the end) and
// the lines are drawn again where the cursor is now.
void TerminalConsole::Resume() {
  if (keyModeSet_ && terminals_.keys >= 0) {
    keysPaused_ = !InForeground(terminals_.keys);
    if (keysPaused_) {
      ForgetTerminalMode();  // setting a mode from the background would stop the program
    } else {
      SetTerminalMode(terminals_.keys, originalMode_, keyMode_);
    }
  }
  if (terminals_.display >= 0) {
    displayHeld_ = !InForeground(terminals_.display);
    if (!displayHeld_) RedrawPassLines();
  }
}

void TerminalConsole::RedrawPassLines() {
  columns_ = TerminalColumns(terminals_.display);
  WriteAll(terminals_.display, "\r\n\r\n", 4);
  for (int pass = 1; pass <= passesShown_; ++pass) {
    DrawPassLabel(pass);
    if (statusShown_[pass - 1]) DrawStatus(shownStatus_[pass - 1]);
  }
  nextDrawNs_ = 0;
}

void TerminalConsole::Finish() {
  if (!keyModeSet_) return;
  keyModeSet_ = false;
  // Sent to the background after a stop, the program left the mode to the
  // shell; setting it from there would stop the program once more.
  if (!InForeground(keyTerminal_)) ForgetTerminalMode();
  RestoreTerminalMode();
}

void TerminalConsole::PassStarted(int pass) {
  nextDrawNs_ = 0;
  if (terminals_.display < 0) return;
  CatchUpAfterContinue();
  passesShown_ = pass;
  statusShown_[pass - 1] = false;
  DrawPassLabel(pass);
}

void TerminalConsole::DrawPassLabel(int pass) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "Pass %d...", pass);
  DrawOnPassRow(pass, 0, text, length, true);
}

ConsoleAction TerminalConsole::Tick(const Progress& progress) {
  if (CaughtStopSignal() != 0) return ConsoleAction::kStop;
  if (terminals_.display < 0 && terminals_.keys < 0) return ConsoleAction::kContinue;
  CatchUpAfterContinue();
  const int64_t now = CoarseNowNs();
  if (terminals_.display >= 0 && now >= nextDrawNs_) {
    nextDrawNs_ = now + kDrawIntervalNs;
    DrawStatus(progress);
  }
  if (terminals_.keys >= 0 && !keysPaused_ && now >= nextPollNs_) {
    nextPollNs_ = now + kPollIntervalNs;
    return PollKey();
  }
  return ConsoleAction::kContinue;
}

void TerminalConsole::PassEnded(const Progress& progress, bool anyItem) {
  if (terminals_.display < 0) return;
  CatchUpAfterContinue();
  if (anyItem) DrawStatus(progress);
}

// Nothing waiting costs one poll; a read comes only when a key is there,
// so a signal that puts the terminal back to line mode can never block it.
bool TerminalConsole::KeyWaiting() {
  pollfd waiting{terminals_.keys, POLLIN, 0};
  if (poll(&waiting, 1, 0) != 1) return false;
  if ((waiting.revents & POLLIN) != 0) return true;
  terminals_.keys = -1;  // hung up: no more keys
  return false;
}

ConsoleAction TerminalConsole::PollKey() {
  if (!KeyWaiting()) return ConsoleAction::kContinue;
  unsigned char key = 0;
  if (read(terminals_.keys, &key, 1) != 1) return ConsoleAction::kContinue;
  if (key == kEsc && KeyWaiting()) {
    // An arrow or function key arrives as Esc and "[" or "O" and more, all
    // at once: it is one key other than Esc, so it is dropped whole.
    unsigned char rest[32];
    const ssize_t got = read(terminals_.keys, rest, sizeof rest);
    if (got > 0 && (rest[0] == '[' || rest[0] == 'O')) return ConsoleAction::kContinue;
  }
  return ActionForKey(key);
}

void TerminalConsole::DrawStatus(const Progress& progress) {
  char text[96];
  const int length = std::snprintf(text, sizeof text, "PC:%08x MPC:%08x LABELS:%d DATA:%d EQU:%d",
                                   static_cast<uint32_t>(progress.address),
                                   static_cast<uint32_t>(progress.rangeEnd), progress.labelCount,
                                   progress.dataCount, progress.constantCount);
  shownStatus_[progress.pass - 1] = progress;
  statusShown_[progress.pass - 1] = true;
  DrawOnPassRow(progress.pass, 9, text, length, false);
}

// Goes up to the pass's row, writes the text from the column (cut at the
// right edge, so it never wraps) and comes back to the cursor's place.
void TerminalConsole::DrawOnPassRow(int pass, int column, const char* text, int length,
                                    bool clearRest) {
  if (displayHeld_) return;
  const int up = kRowsBelowPass1 + 1 - pass;
  const int room = columns_ - column;
  if (room <= 0) return;
  if (length > room) length = room;
  char bytes[160];
  const int used = std::snprintf(bytes, sizeof bytes, "\x1b[%dA\x1b[%dG%.*s%s\x1b[%dB\r", up,
                                 column + 1, length, text, clearRest ? "\x1b[K" : "", up);
  if (used > 0) WriteAll(terminals_.display, bytes, static_cast<size_t>(used));
}

}  // namespace velkor::app
