// Running the built program on a pseudo-terminal, and a small terminal
// model that rebuilds the screen from the bytes the program wrote.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support.hpp"

namespace velkor::test {

// The screen of a terminal that understands line ends, carriage returns
// and the cursor sequences ESC[nA, B, C, D, G, H and the erase ESC[K.
// Anything else is kept in unknownSequences().
class ScreenModel {
 public:
  ScreenModel(int rows, int columns, int cursorRow = 0);
  void Feed(std::string_view bytes);
  void Put(int row, std::string_view text);    // text already on the screen
  std::string Row(int row) const;              // without trailing blanks
  int FindRow(std::string_view prefix) const;  // -1 if none starts with it
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  const std::vector<std::string>& unknownSequences() const { return unknown_; }

 private:
  void Print(char c);
  void LineFeed();
  void Control(char final, const std::string& parameters);

  int rows_;
  int columns_;
  int row_;
  int column_ = 0;
  std::vector<std::string> cells_;
  std::vector<std::string> unknown_;
  std::string pending_;  // an escape sequence cut by the end of a Feed
};

struct PtyOptions {
  bool stdinTerminal = true;   // else /dev/null
  bool stdoutTerminal = true;  // else a file, see PtyProgram::StdoutText
  int rows = 24;
  int columns = 80;
  // The program in a process group of its own, the foreground group of the
  // terminal, below a session leader that waits for it as a shell does; so
  // a stop signal stops it (in the leader's own group the system drops it).
  bool jobControl = false;
  std::string program = VELKOR_BINARY;  // the program run
};

// The program as a session leader on a new pseudo-terminal: stderr is
// always the terminal. The test keeps the terminal's slave side open, so
// its mode can be read before, during and after the run.
class PtyProgram {
 public:
  explicit PtyProgram(PtyOptions options = {});
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Keys typed before the program starts; returns once the terminal has
  // taken them (their echo came back), so the run finds them waiting.
  void TypeAhead(std::string_view keys);
  void Start(const std::vector<std::string>& args, const std::filesystem::path& dir);
  void Send(std::string_view bytes);
  void Signal(int signal);  // to the program
  // Waits until the program is stopped by a signal; false on timeout.
  // Reads the terminal meanwhile, and all it holds once the stop is seen.
  bool WaitUntilStopped(int timeoutMs = 10000);
  // With job control: the session leader takes the terminal back, so the
  // program is in the background.
  void TakeTerminalToTheShell();
  // Reads the terminal until its output contains text; false on timeout.
  bool WaitForOutput(std::string_view text, int timeoutMs = 60000);
  // Waits for the end: exit status, or 128 + signal; -1 after the timeout.
  int Wait(int timeoutMs = 120000);

  // The terminal's mode now, or after Wait the mode the program left.
  termios Mode() const;
  // Sets the mode as a shell does when it takes the terminal back.
  void SetMode(const termios& mode);
  // Reads the terminal until the mode has the ICANON and ECHO bits given
  // (0 for the key mode); false on timeout.
  bool WaitForLineBits(tcflag_t bits, int timeoutMs = 10000);
  const std::string& output() const { return output_; }  // bytes on the terminal
  std::string StdoutText() const;                        // when not a terminal

 private:
  bool ReadSome(int timeoutMs);

  PtyOptions options_;
  TempDir captures_;
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;         // the child waited for: the program or its session leader
  pid_t programPid_ = -1;  // the program
  int leaderCommands_ = -1;
  std::string output_;
  termios savedMode_{};  // the mode when the program ended
};

bool SameMode(const termios& a, const termios& b);

}  // namespace velkor::test
