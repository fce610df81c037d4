/*
 * Runs a program on a pseudo-terminal and models the screen its bytes would draw. The constructor
 * opens both sides, Start forks the program onto the slave, and ReadSome appends whatever the
 * master delivers to output_, the buffer WaitForOutput searches. Wait and WaitUntilStopped keep
 * reading while they watch the process, so a program with much to write is not held up by a full
 * terminal. After Wait the slave is closed and Mode answers from savedMode_. ScreenModel is
 * independent of this: a caller hands bytes to Feed, which splits them into characters, line
 * control and escape sequences.
 */
#include "pty_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace velkor::test {

ScreenModel::ScreenModel(int rows, int columns, int cursorRow)
    : rows_(rows), columns_(columns), row_(cursorRow), cells_(rows, std::string(columns, ' ')) {}

// Overwrites from column 0, cuts text at the row's width and leaves the cells behind it: "ab" over
// "hello" gives "abllo". The cursor stays where it is.
void ScreenModel::Put(int row, std::string_view text) {
  cells_[row].replace(0, std::min(text.size(), cells_[row].size()), text.substr(0, columns_));
}

std::string ScreenModel::Row(int row) const {
  const std::string& cells = cells_[row];
  // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the result is empty.
  return cells.substr(0, cells.find_last_not_of(' ') + 1);
}

int ScreenModel::FindRow(std::string_view prefix) const {
  for (int row = 0; row < rows_; ++row) {
    if (cells_[row].compare(0, prefix.size(), prefix) == 0) return row;
  }
  return -1;
}

void ScreenModel::LineFeed() {
  if (row_ + 1 < rows_) {
    ++row_;
    return;
  }
  // On the last row the screen scrolls: the top row goes and a blank one comes in below, so the
  // row count and row_ stay as they are. The column is kept too; only a carriage return resets it.
  cells_.erase(cells_.begin());
  cells_.emplace_back(columns_, ' ');
}

// column_ may equal columns_ after the last cell is filled. With 80 columns the 80th character
// leaves it at 80 on the same row, and the 81st lands in column 0 of the next.
void ScreenModel::Print(char c) {
  if (column_ >= columns_) {  // the wrap waits for the next character
    column_ = 0;
    LineFeed();
  }
  cells_[row_][column_++] = c;
}

void ScreenModel::Control(char final, const std::string& parameters) {
  // A missing or zero count means 1. atoi stops at the semicolon, so "5;10" gives 5 here, the row
  // of an H sequence.
  const int n = parameters.empty() ? 1 : std::max(1, std::atoi(parameters.c_str()));
  switch (final) {
    case 'A': row_ = std::max(0, row_ - n); break;
    case 'B': row_ = std::min(rows_ - 1, row_ + n); break;
    case 'C': column_ = std::min(columns_ - 1, column_ + n); break;
    // A waiting wrap counts as the last column: from column_ 80 of 80, one step left goes to 78.
    case 'D': column_ = std::max(0, std::min(column_, columns_ - 1) - n); break;
    case 'G': column_ = std::min(columns_ - 1, n - 1); break;
    case 'H': {
      const size_t semicolon = parameters.find(';');
      const int column = semicolon == std::string::npos ? 1 : std::atoi(&parameters[semicolon + 1]);
      row_ = std::clamp(n - 1, 0, rows_ - 1);
      column_ = std::clamp(column - 1, 0, columns_ - 1);
      break;
    }
    case 'K':
      // Only the erase to the end of the row is modelled; other K forms fall through and are
      // recorded as unknown. The replacement is as long as what it replaces, so the row keeps its
      // width.
      if (parameters.empty() || parameters == "0") {
        const int from = std::min(column_, columns_);
        cells_[row_].replace(from, columns_ - from, columns_ - from, ' ');
        break;
      }
      [[fallthrough]];
    default: unknown_.push_back("\x1b[" + parameters + final);
  }
}

void ScreenModel::Feed(std::string_view bytes) {
  // A sequence cut by the last call is completed first: "ESC[3" followed by "1C" is parsed as one
  // move of 31 columns.
  std::string text = pending_ + std::string(bytes);
  pending_.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\x1b') {
      if (i + 1 >= text.size()) {
        pending_ = text.substr(i);
        return;
      }
      if (text[i + 1] != '[') {
        unknown_.push_back(text.substr(i, 2));
        ++i;
        continue;
      }
      size_t end = i + 2;
      // Accepting '?' as a parameter keeps private sequences whole: ESC[?25h reaches Control as
      // "?25" with final 'h' and is recorded, not printed in part.
      while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                                   text[end] == ';' || text[end] == '?')) {
        ++end;
      }
      if (end >= text.size()) {
        pending_ = text.substr(i);
        return;
      }
      Control(text[end], text.substr(i + 2, end - i - 2));
      i = end;
    } else if (c == '\r') {
      column_ = 0;
    } else if (c == '\n') {
      LineFeed();
    } else if (c == '\b') {
      column_ = std::max(0, std::min(column_, columns_ - 1) - 1);
    } else if (static_cast<unsigned char>(c) >= 32 && c != '\x7f') {
      // Bytes from 0x80 up are printed one per cell, so a three-byte UTF-8 character takes three
      // cells. Control bytes without a branch above, such as tab, are dropped.
      Print(c);
    }
  }
}

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

PtyProgram::PtyProgram(PtyOptions options) : options_(options) {
  // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal; O_CLOEXEC keeps
  // this descriptor out of the program.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) throw std::runtime_error("no pseudo-terminal slave");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

// With job control pid_ is the session leader and the program is a separate process, so both are
// killed. After Wait pid_ is -1 and neither is signalled, since the numbers may belong to other
// processes by then.
PtyProgram::~PtyProgram() {
  if (leaderCommands_ >= 0) close(leaderCommands_);
  if (programPid_ > 0 && programPid_ != pid_ && pid_ > 0) kill(programPid_, SIGKILL);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (slave_ >= 0) close(slave_);
  close(master_);
}

void PtyProgram::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(master_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw std::runtime_error("write to the pseudo-terminal failed");
    bytes.remove_prefix(static_cast<size_t>(put));
  }
}

void PtyProgram::TypeAhead(std::string_view keys) {
  Send(keys);
  size_t echo = 0;  // a control character echoes as ^ and a letter
  // "q" and control-A echo as "q^A", 3 bytes. The count is compared with all of output_, so this
  // belongs before Start; the clear afterwards keeps the echo out of the program's output.
  for (const char c : keys) echo += static_cast<unsigned char>(c) < 32 ? 2 : 1;
  while (output_.size() < echo) {
    if (!ReadSome(10000)) throw std::runtime_error("the terminal did not echo the keys");
  }
  output_.clear();
}

void PtyProgram::Start(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  const std::string program = options_.program;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string stdoutPath = (captures_ / "stdout").string();
  int pidPipe[2] = {-1, -1};
  int commandPipe[2] = {-1, -1};
  if (options_.jobControl &&
      (pipe2(pidPipe, O_CLOEXEC) != 0 || pipe2(commandPipe, O_CLOEXEC) != 0)) {
    throw std::runtime_error("no pipe");
  }
  pid_ = fork();
  if (pid_ != 0) {
    programPid_ = pid_;
    if (options_.jobControl) {
      close(commandPipe[0]);
      leaderCommands_ = commandPipe[1];
      close(pidPipe[1]);
      // The parent has closed its write end, so a leader that dies before sending the pid ends
      // this read instead of leaving it hanging.
      if (read(pidPipe[0], &programPid_, sizeof programPid_) != sizeof programPid_) {
        programPid_ = -1;
      }
      close(pidPipe[0]);
    }
    return;
  }
  // The child: a new session whose controlling terminal is the slave.
  setsid();
  // Only a session leader without a controlling terminal can take one, hence setsid first.
  ioctl(slave_, TIOCSCTTY, 0);
  if (options_.jobControl) {
    const pid_t program = fork();
    if (program != 0) {
      // The session leader, as a shell: the program's group gets the
      // terminal (both sides set it, whichever runs first).
      setpgid(program, program);
      tcsetpgrp(slave_, program);
      (void)!write(pidPipe[1], &program, sizeof program);
      // A byte on the command pipe: take the terminal back, as a shell
      // does before it continues a job in the background.
      sigset_t outputStop;
      // With the terminal given away the leader is in the background, where tcsetpgrp raises
      // SIGTTOU; blocked, the signal cannot stop it.
      sigemptyset(&outputStop);
      sigaddset(&outputStop, SIGTTOU);
      sigprocmask(SIG_BLOCK, &outputStop, nullptr);
      pollfd command{commandPipe[0], POLLIN, 0};
      int status = 0;
      // WNOHANG and the 5 ms poll let one loop watch for both the program's end and a command. A
      // stopped program does not end the loop, as WUNTRACED is not given.
      while (waitpid(program, &status, WNOHANG) != program) {
        if (poll(&command, 1, 5) != 1) continue;
        char byte = 0;
        if (read(command.fd, &byte, 1) == 1) {
          tcsetpgrp(slave_, getpgrp());
        } else {
          command.fd = -1;  // the test closed its end
        }
      }
      // Passes the program's result on as the leader's own, so Wait reports the same number in
      // both modes: death by SIGTERM (15) gives 143.
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    setpgid(0, 0);
    sigset_t outputStop, old;
    sigemptyset(&outputStop);
    sigaddset(&outputStop, SIGTTOU);
    sigprocmask(SIG_BLOCK, &outputStop, &old);
    tcsetpgrp(slave_, getpid());
    // A blocked signal stays blocked across execv, so the old mask is restored before the program
    // starts.
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }
  const int in = options_.stdinTerminal ? slave_ : open("/dev/null", O_RDONLY);
  const int out = options_.stdoutTerminal
                      ? slave_
                      : open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // dup2 copies do not inherit close-on-exec, so 0, 1 and 2 survive execv.
  dup2(in, 0);
  dup2(out, 1);
  dup2(slave_, 2);
  // From here a relative program path is resolved against dir. Exit status 126 means the directory
  // could not be entered, 127 that the program could not be run.
  if (chdir(dir.c_str()) != 0) _exit(126);
  execv(program.c_str(), argv.data());
  _exit(127);
}

void PtyProgram::Signal(int signal) { kill(programPid_, signal); }

void PtyProgram::TakeTerminalToTheShell() {
  if (write(leaderCommands_, "b", 1) != 1) throw std::runtime_error("no session leader");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The byte is only a request that the leader serves in its own time, so this polls until the
  // foreground group is no longer the program's, whose group number is its pid.
  while (tcgetpgrp(master_) == programPid_) {
    if (std::chrono::steady_clock::now() >= deadline) throw std::runtime_error("terminal not taken");
    usleep(1000);
  }
}

bool PtyProgram::WaitUntilStopped(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const std::string statPath = "/proc/" + std::to_string(programPid_) + "/stat";
  while (std::chrono::steady_clock::now() < deadline) {
    // The state is the field behind the name in parentheses.
    const std::string stat = ReadFile(statPath);
    // The name may itself contain a parenthesis, so the last one counts: in "12 (a) b) T" the
    // state is two places behind it.
    const size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T') {
      while (ReadSome(50)) {  // what it wrote before the stop
      }
      return true;
    }
    ReadSome(1);
  }
  return false;
}

bool PtyProgram::ReadSome(int timeoutMs) {
  pollfd ready{master_, POLLIN, 0};
  if (poll(&ready, 1, timeoutMs) <= 0) return false;
  char buffer[4096];
  const ssize_t got = read(master_, buffer, sizeof buffer);
  if (got <= 0) return false;
  output_.append(buffer, static_cast<size_t>(got));
  return true;
}

bool PtyProgram::WaitForOutput(std::string_view text, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Searches everything gathered so far, so text that arrived before the call succeeds at once.
  while (output_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ReadSome(50);
  }
  return true;
}

int PtyProgram::Wait(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    ReadSome(20);  // keep the terminal drained so the program never blocks on it
  }
  pid_ = -1;
  // Once no side holds the slave open, a read of the master hands over the
  // rest of the output and then fails: nothing is lost to timing.
  const termios mode = Mode();
  // The mode had to be read before this close, because Mode needs the open slave.
  close(slave_);
  slave_ = -1;
  while (ReadSome(5000)) {
  }
  savedMode_ = mode;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

termios PtyProgram::Mode() const {
  if (slave_ < 0) return savedMode_;
  termios mode{};
  tcgetattr(slave_, &mode);
  return mode;
}

void PtyProgram::SetMode(const termios& mode) { tcsetattr(slave_, TCSANOW, &mode); }

bool PtyProgram::WaitForLineBits(tcflag_t bits, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Both bits must match exactly: ICANON alone is not reached while ECHO is still on.
  while ((Mode().c_lflag & (ICANON | ECHO)) != bits) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ReadSome(1);
  }
  return true;
}

std::string PtyProgram::StdoutText() const { return ReadFile(captures_ / "stdout"); }

}  // namespace velkor::test
