// What the passes tell the console and what it answers: the progress of
// each pass, and the keys that end a pass or stop the run. The terminal
// implementation lives in the program; the library only calls this.
#pragma once

#include <cstdint>

namespace velkor {

struct Progress {
  int pass = 1;
  int64_t address = 0;   // of the item at hand
  int64_t rangeEnd = 0;  // the end of the range
  int32_t labelCount = 0;
  int32_t dataCount = 0;
  int32_t constantCount = 0;
};

enum class ConsoleAction {
  kContinue,
  kEndPass,  // key E: on with the next pass (or the end of the run)
  kStop,     // Esc or Q: stop at once, no closing line, no include file
};

class Console {
 public:
  // The passes call Tick at the first item of a pass and then every
  // kTickInterval items, so a console costs nothing per item.
  static constexpr uint32_t kTickInterval = 256;

  virtual ~Console() = default;
  virtual void BeforePasses() {}
  virtual void PassStarted(int /*pass*/) {}
  virtual ConsoleAction Tick(const Progress& /*progress*/) { return ConsoleAction::kContinue; }
  // The last item of a pass, or no item at all (progress.address is then the start of the pass).
  virtual void PassEnded(const Progress& /*progress*/, bool /*anyItem*/) {}
};

}  // namespace velkor
