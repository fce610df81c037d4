// The console of the program on a terminal: the two pass lines drawn on
// standard output when it is a terminal, and the keys Esc, Q and E read
// from standard input when it is one. Neither costs anything otherwise.
// After Ctrl-Z and fg it takes the key mode again and draws the pass lines
// anew below the cursor; continued in the background (bg) it waits, with
// neither keys nor drawing, for the next continue in the foreground.
#pragma once

#include <termios.h>

#include <cstdint>

#include "velkor/run/console.hpp"

namespace velkor::app {

class TerminalConsole final : public Console {
 public:
  struct Terminals {
    int display = -1;  // descriptor for the pass lines, or -1
    int keys = -1;     // descriptor polled for keys, or -1
  };
  // Standard output if it is a terminal; standard input if it is the
  // terminal of this process's foreground group.
  static Terminals Detect();

  explicit TerminalConsole(Terminals terminals) : terminals_(terminals) {}
  ~TerminalConsole() override { Finish(); }
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void BeforePasses() override;
  void PassStarted(int pass) override;
  ConsoleAction Tick(const Progress& progress) override;
  void PassEnded(const Progress& progress, bool anyItem) override;

  // Puts the keyboard mode back; the pass lines stay on the screen.
  void Finish();

 private:
  void StartKeyMode();
  void CatchUpAfterContinue();
  void Resume();
  void RedrawPassLines();
  ConsoleAction PollKey();
  bool KeyWaiting();
  void DrawPassLabel(int pass);
  void DrawStatus(const Progress& progress);
  void DrawOnPassRow(int pass, int column, const char* text, int length, bool clearRest);

  Terminals terminals_;
  int columns_ = 80;
  int64_t nextDrawNs_ = 0;  // 0: draw at the next tick
  int64_t nextPollNs_ = 0;
  bool keyModeSet_ = false;
  int keyTerminal_ = -1;  // kept when a hang-up ends the key poll
  termios originalMode_{};
  termios keyMode_{};
  // Continued in the background: no keys read, nothing drawn.
  bool keysPaused_ = false;
  bool displayHeld_ = false;
  // What the pass lines show, to draw them again after a stop.
  int passesShown_ = 0;
  Progress shownStatus_[2];
  bool statusShown_[2] = {false, false};
};

}  // namespace velkor::app
