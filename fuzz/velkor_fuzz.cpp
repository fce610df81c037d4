// libFuzzer target over the whole disassembly in memory. The first bytes of
// the fuzz input choose the file kind, the options, and maybe a key at a
// console tick or a disk that fills up; the rest is the file (maybe followed
// by a long run of one instruction, see AppendRepeated). Beside surviving
// the run, the output must keep these properties:
//  - the header is the include lines, the origin and the description read
//    from where the file puts it;
//  - in the listing layout the byte columns, read in order, are the file's
//    bytes from the first decoded offset on, each once (00 past the end of
//    the file), and the pass stops where the range or the file ends;
//  - every LabelN, DataN and ConstN used in an operand is defined, by a label
//    line in the listing or by a line of the include file;
//  - the plain, listing and opcode layouts give the same lines in the same
//    order, and the same input run twice gives the same bytes;
//  - a stop leaves the start of the whole listing and no include file, and a
//    write that does not fit fails the run;
//  - the views leave a traced listing as it is, and the map a run writes,
//    read back, gives the same listing and the same map again.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output_checks.hpp"
#include "velkor/knowledge/program_map.hpp"
#include "velkor/run/console.hpp"
#include "velkor/input/input.hpp"
#include "velkor/core/options.hpp"
#include "velkor/run/run.hpp"

namespace {

using velkor::fuzz::Bytes;
using velkor::fuzz::Check;
using velkor::fuzz::Layout;
using velkor::fuzz::Output;
using velkor::fuzz::Parsed;

// Hands out the fuzz input a piece at a time; an exhausted input gives 0.
class Reader {
 public:
  explicit Reader(Bytes data) : data_(data) {}
  uint8_t Byte() { return pos_ < data_.size() ? data_[pos_++] : 0; }
  int32_t Word32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{Byte()} << (8 * i);
    return static_cast<int32_t>(v);
  }
  Bytes Rest() const { return data_.subspan(std::min(pos_, data_.size())); }

 private:
  Bytes data_;
  size_t pos_ = 0;
};

// A console that presses a key (Esc or E) at one of its ticks.
class ScriptedConsole final : public velkor::Console {
 public:
  ScriptedConsole(int at, velkor::ConsoleAction action) : at_(at), action_(action) {}
  velkor::ConsoleAction Tick(const velkor::Progress&) override {
    return ticks_++ == at_ ? action_ : velkor::ConsoleAction::kContinue;
  }

 private:
  int at_;
  velkor::ConsoleAction action_;
  int ticks_ = 0;
};

struct FuzzCase {
  bool zshell = false;
  velkor::ConsoleAction key = velkor::ConsoleAction::kContinue;
  int keyAt = 0;  // the console tick at which the key comes
  bool failingOutputs = false;
  uint8_t listingRoom = 0;  // in 255ths of the listing's size
  uint8_t includeRoom = 0;
  std::vector<std::string> options;
  std::vector<uint8_t> storage;
  Bytes file;
};

// Many instructions of one opcode with evenly spaced word operands: fills
// the label, data or constant table from a short fuzz input.
void AppendRepeated(Reader& in, std::vector<uint8_t>& file) {
  const uint8_t opcode = in.Byte();
  // Mostly short runs. Runs of up to 2048 fill the data and constant
  // tables; the rare long ones (up to 22000, 64 KiB) fill the label table,
  // but are slow.
  const int choice = in.Byte() | in.Byte() << 8;
  int count = 1 + choice % 64;
  if (choice & 0x0800) count = 1 + choice % 2048;
  if ((choice & 0xF000) == 0xF000) count = 1 + std::min((choice & 0x0FFF) * 6, 21999);
  const uint16_t step = static_cast<uint16_t>(in.Byte() | in.Byte() << 8);
  uint16_t word = static_cast<uint16_t>(in.Byte() | in.Byte() << 8);
  for (int i = 0; i < count; ++i, word = static_cast<uint16_t>(word + step)) {
    file.insert(file.end(),
                {opcode, static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)});
  }
}

int64_t ChooseValue(Reader& in, int64_t size) {
  const uint8_t kind = in.Byte();
  switch (kind % 4) {
    case 0: return in.Byte();
    case 1: return size - 8 + in.Byte() % 16;
    case 2: return in.Word32();
    default: {
      const int64_t special[] = {0,    1,        -1,        -3,        55,     56,
                                 57,   63,       64,        65535,     65536,  65537,
                                 size, 2 * size, INT32_MAX, INT32_MIN, -65536, 0x100000000LL};
      return special[in.Byte() % std::size(special)];
    }
  }
}

// The text of a value as a user might type it, or text that does not parse.
std::string ValueText(Reader& in, int64_t v) {
  char text[32];
  switch (in.Byte() % 6) {
    case 0:
      std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v) & 0xFFFFFFFFu);
      break;
    case 1:
      std::snprintf(text, sizeof text, "$%llx", static_cast<unsigned long long>(v) & 0xFFFFFFFFu);
      break;
    case 2: std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v)); break;
    case 3: std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v) * 10 + 7); break;
    case 4: {  // digits past any 32-bit value
      const size_t length = 1 + in.Byte() % 40;
      return std::string(length, static_cast<char>('0' + in.Byte() % 10));
    }
    default: {
      const size_t from = in.Byte() % 8;
      return std::string("xyz0x-$ ").substr(from, in.Byte() % 4);
    }
  }
  return text;
}

FuzzCase Decode(Bytes data) {
  Reader in(data);
  FuzzCase c;
  const uint8_t head = in.Byte();
  c.zshell = head & 1;
  const int count = (head >> 1) % 8;
  const uint8_t keyChoice = (head >> 4) & 3;
  if (keyChoice == 1) c.key = velkor::ConsoleAction::kStop;
  if (keyChoice == 2) c.key = velkor::ConsoleAction::kEndPass;
  if (c.key != velkor::ConsoleAction::kContinue) c.keyAt = in.Byte() % 8;
  if (keyChoice == 3) {
    c.failingOutputs = true;
    c.listingRoom = in.Byte();
    c.includeRoom = in.Byte();
  }
  const size_t restSize = in.Rest().size();  // close to the file's size
  for (int i = 0; i < count; ++i) {
    const uint8_t kind = in.Byte();
    static constexpr const char* kPrefixes[] = {"/", "-", "", "/"};
    std::string option = kPrefixes[(kind >> 4) & 3];
    const char letter = "LOSEDRNCXATG"[kind % 12];
    if (letter == 'A') {  // the complete instruction set
      option = "--all-instructions";
    } else if (letter == 'T') {  // the flow trace
      option = "--trace";
    } else if (letter == 'G') {  // the origin of a raw image, as a separate value
      c.options.push_back("--origin");
      option = "0x" + std::to_string(in.Byte() % 10) + "000";
    } else if (letter == 'X') {  // any text at all
      const int n = in.Byte() % 12;
      for (int j = 0; j < n; ++j) option.push_back(static_cast<char>(in.Byte()));
    } else {
      option.push_back((kind & 0x40) ? static_cast<char>(std::tolower(letter)) : letter);
      if (letter == 'S' || letter == 'E' || letter == 'C') {
        option += ValueText(in, ChooseValue(in, static_cast<int64_t>(restSize)));
      } else if (kind & 0x80) {
        option += "IST";
      }
    }
    c.options.push_back(option);
  }
  const bool repeated = (head & 0xC0) == 0xC0;
  std::vector<uint8_t> tail;
  if (repeated) AppendRepeated(in, tail);
  const Bytes rest = in.Rest();
  c.storage.assign(rest.begin(), rest.end());
  c.storage.insert(c.storage.end(), tail.begin(), tail.end());
  c.file = c.storage;
  return c;
}

Output RunOnce(const FuzzCase& c, const velkor::Options& options,
               velkor::Console&& console = velkor::Console()) {
  velkor::RunConfig config;
  config.options = options;
  config.zshell = c.zshell;
  config.baseName = "OUT";
  velkor::MemorySource source(c.file);
  velkor::StringOutputFiles files;
  const velkor::RunResult result = velkor::Run(config, source, files, console);
  return {result.status, files.listing(), files.include(), files.includeCreated()};
}

class FullDisk final : public velkor::OutputBuffer {
 public:
  explicit FullDisk(size_t room) : room_(room) {}

 protected:
  int Drain(std::string_view bytes) override {
    if (bytes.size() > room_) return ENOSPC;
    room_ -= bytes.size();
    return 0;
  }

 private:
  size_t room_;
};

class FullDiskFiles final : public velkor::OutputFiles {
 public:
  FullDiskFiles(size_t listingRoom, size_t includeRoom)
      : listing_(listingRoom), include_(includeRoom) {}
  velkor::OutputBuffer& Listing() override { return listing_; }
  velkor::OutputBuffer& CreateInclude() override { return include_; }
  velkor::OutputBuffer& CreateView(velkor::View) override { return include_; }

 private:
  FullDisk listing_;
  FullDisk include_;
};

// A write that does not fit fails the run, whichever file it is for.
void CheckFullDisk(const FuzzCase& c, const velkor::Options& options, const Output& full) {
  if (!c.failingOutputs) return;
  const size_t listingRoom = full.listing.size() * c.listingRoom / 255;
  const size_t includeRoom = full.include.size() * c.includeRoom / 255;
  velkor::RunConfig config;
  config.options = options;
  config.zshell = c.zshell;
  config.baseName = "OUT";
  velkor::MemorySource source(c.file);
  FullDiskFiles files(listingRoom, includeRoom);
  velkor::Console console;
  const velkor::RunResult result = velkor::Run(config, source, files, console);
  velkor::RunStatus expected = velkor::RunStatus::kCompleted;
  if (full.include.size() > includeRoom && options.constants)
    expected = velkor::RunStatus::kIncludeError;
  if (full.listing.size() > listingRoom) expected = velkor::RunStatus::kListingError;
  Check(result.status == expected, "a failed write that the run did not report, or one it made up");
  Check(expected == velkor::RunStatus::kCompleted || result.error == ENOSPC,
        "the wrong error number");
}

// A stop leaves the listing as far as written and no include file; ending
// a pass early still closes the listing.
void CheckKey(const FuzzCase& c, const velkor::Options& options, const Output& full) {
  if (c.key == velkor::ConsoleAction::kContinue) return;
  const Output out = RunOnce(c, options, ScriptedConsole(c.keyAt, c.key));
  if (c.key == velkor::ConsoleAction::kStop && out.status == velkor::RunStatus::kStopped) {
    Check(!out.includeCreated, "an include file after a stop");
    Check(full.listing.starts_with(out.listing) && out.listing.size() < full.listing.size(),
          "a stopped listing that is not the start of the whole one", out.listing);
    return;
  }
  Check(out.status == velkor::RunStatus::kCompleted, "a run that neither stopped nor completed");
  Check(out.listing.ends_with(".end\r\n"), "no closing line after a pass ended early");
  if (c.key == velkor::ConsoleAction::kStop)
    Check(out.listing == full.listing, "an unused key changed the run");
}

// The one map file of a run, in memory.
class OneMapFile final : public velkor::MapFiles {
 public:
  explicit OneMapFile(const std::string& text) : text_(text) {}
  velkor::MapFileRead Read(const std::string&, std::string& text) override {
    text = text_;
    return {};
  }

 private:
  const std::string& text_;
};

struct ViewsRun {
  velkor::RunResult result;
  std::string listing;
  std::string map;
};

void ReadWrittenMap(const std::string& text, velkor::ProgramMap& map) {
  OneMapFile file(text);
  const auto error = velkor::ReadMap("OUT.MAP", file, map);
  Check(!error, "the written map does not read back", error ? error->message : text);
}

ViewsRun RunWithViews(const FuzzCase& c, const velkor::Options& options,
                      const velkor::ProgramMap* map) {
  velkor::RunConfig config;
  config.options = options;
  config.zshell = c.zshell;
  config.baseName = "OUT";
  config.map = map;
  config.writeMap = config.writeGraph = config.writeHtml = true;
  velkor::MemorySource source(c.file);
  velkor::StringOutputFiles files;
  velkor::Console console;
  ViewsRun run;
  run.result = velkor::Run(config, source, files, console);
  run.listing = files.listing();
  run.map = files.view(velkor::View::kMap);
  return run;
}

// Asking for the views never changes the listing. The map written by a
// run of the model (traced, or given a map), read back, gives the same
// listing; the map of a default listing, read back, gives the linear
// model's listing, whose own map then holds it.
void CheckViews(const FuzzCase& c, const velkor::Options& options, const Output& plain) {
  if (c.file.size() > 4096) return;  // the properties hold at any size; keep the runs fast
  const ViewsRun first = RunWithViews(c, options, nullptr);
  if (first.result.status != velkor::RunStatus::kCompleted) {
    Check(plain.status != velkor::RunStatus::kCompleted, "the views failed a run");
    return;
  }
  Check(first.listing == plain.listing, "the views changed the listing");
  ViewsRun model = first;
  velkor::ProgramMap map;
  if (!options.trace) {  // the default listing's map: once more through the model
    ReadWrittenMap(first.map, map);
    model = RunWithViews(c, options, &map);
    Check(model.result.status == velkor::RunStatus::kCompleted, "the written map does not fit",
          model.result.message);
    map = velkor::ProgramMap();
  }
  ReadWrittenMap(model.map, map);
  const ViewsRun again = RunWithViews(c, options, &map);
  Check(again.result.status == velkor::RunStatus::kCompleted, "the written map does not fit",
        again.result.message);
  Check(again.listing == model.listing, "the written map changed the listing", model.map);
  Check(again.map == model.map, "the written map read back writes another", model.map);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzCase c = Decode(Bytes(data, size));
  std::vector<std::string_view> views(c.options.begin(), c.options.end());
  const velkor::CommandLine line = velkor::SplitCommandLine(views);
  if (!line.error.empty()) return 0;  // a usage error: the program runs nothing
  velkor::Options chosen = velkor::ParseOptionsWithWarnings(line.parameters).options;
  velkor::ApplyLongOptions(line, chosen);

  const Output first = RunOnce(c, chosen);
  const Output again = RunOnce(c, chosen);
  Check(first.listing == again.listing && first.include == again.include,
        "two runs of the same input differ");
  Check(first.includeCreated == chosen.constants,
        "the include file exists under option N or is missing");

  velkor::Options layouts[3] = {chosen, chosen, chosen};
  layouts[0].addressColumn = false, layouts[0].opcodeColumn = false;
  layouts[1].addressColumn = true, layouts[1].opcodeColumn = false;
  layouts[2].addressColumn = false, layouts[2].opcodeColumn = true;
  // The checks of the layouts and of a stop model the listing that decodes
  // every byte at addresses from 0; a traced listing, and one of a raw
  // image at an origin, is held to no crash, no sanitizer report, the same
  // bytes twice, one include file for all layouts and its writes.
  if (chosen.trace || (chosen.origin && !c.zshell)) {
    for (velkor::Options& layout : layouts) {
      Check(RunOnce(c, layout).include == first.include, "the include file depends on the layout");
    }
    CheckFullDisk(c, chosen, first);
    CheckViews(c, chosen, first);
    return 0;
  }
  Parsed parsed[3];
  for (int layout = 0; layout < 3; ++layout) {
    const bool same = layouts[layout].addressColumn == chosen.addressColumn &&
                      layouts[layout].opcodeColumn == chosen.opcodeColumn;
    const Output out = same ? first : RunOnce(c, layouts[layout]);
    parsed[layout] = velkor::fuzz::CheckLayout(out, c.zshell, c.file, layouts[layout],
                                               static_cast<Layout>(layout));
    Check(out.include == first.include, "the include file depends on the layout");
  }
  velkor::fuzz::CheckSameLines(parsed[0], parsed[1], "plain and listing layouts differ", false);
  velkor::fuzz::CheckSameLines(parsed[1], parsed[2], "listing and opcode layouts differ", true);
  CheckKey(c, chosen, first);
  CheckFullDisk(c, chosen, first);
  CheckViews(c, chosen, first);
  return 0;
}
