// The listing as one stream of lines, each as the run knows it: a label
// line, a statement (its instruction and the names of its operands), a
// data statement, an equate, a comment line. The text writer, the listing
// indexer and the page are its sinks. They are put together at compile
// time (ListingStream), so a loop that writes the listing alone calls the
// writer's inline functions and nothing else.
//
// A new kind of line (an end-of-line note, an equate of a constant) is one
// more event: a struct here, a function that does nothing in
// ListingSinkBase and a forward in ListingStream; the sinks that show it
// then write it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>

#include "velkor/knowledge/program_map.hpp"
#include "velkor/isa/instruction.hpp"
#include "velkor/names/operand_names.hpp"

namespace velkor {

// What an operand's text names, as a reader of the listing needs it.
enum class OperandRole : uint8_t {
  kNumber,    // a number in hex, or "$" and a distance
  kLabel,     // a code label of the listing: a link
  kData,      // a data label of the listing: a link
  kRam,       // a RAM variable of the model's (Var8d2a, a map's name outside the program)
  kPlatform,  // a TI-85 or ZShell name: RAM areas, ROM routines and calls, keys, flags
  kConstant,  // ConstN of the include file
};

constexpr OperandRole RoleOf(NameKind kind) {
  switch (kind) {
    case NameKind::kLabel: return OperandRole::kLabel;
    case NameKind::kData: return OperandRole::kData;
    case NameKind::kConstant: return OperandRole::kConstant;
    case NameKind::kGiven: return OperandRole::kLabel;  // a map's name of the program: its label
    case NameKind::kOuterName:
    case NameKind::kVariable: return OperandRole::kRam;
    case NameKind::kRamName:
    case NameKind::kRomRoutine:
    case NameKind::kRomCall:
    case NameKind::kKeyCode:
    case NameKind::kFlagByte:
    case NameKind::kSystemFlag: return OperandRole::kPlatform;
    case NameKind::kHex:
    case NameKind::kHere: return OperandRole::kNumber;
  }
  return OperandRole::kNumber;
}

// An operand as it stands in the statement's text: where, what it names
// and the value it has.
struct OperandSpan {
  uint8_t start = 0;
  uint8_t length = 0;
  OperandRole role = OperandRole::kNumber;
  uint16_t value = 0;
};

struct OperandSpans {
  std::array<OperandSpan, kMaxOperands + 1> spans{};  // a flag operation names two and a byte
  uint8_t count = 0;
  void Add(OperandSpan span) {
    if (count < spans.size()) spans[count++] = span;
  }
};

// A label line: the default listing's entries by their index (text empty),
// the model's labels by their text, with the comment behind the name.
struct LabelLine {
  int64_t address = 0;
  bool code = true;
  OperandName name;        // kLabel or kData with the entry's index, or kGiven
  std::string_view text;   // the name's text; empty for an entry, written by its index
  std::string_view comment;
  bool blankLineBefore = true;  // outside the listing layout
};

// A data statement over bytes of the program, with its text.
struct DataLine {
  int64_t address = 0;
  std::span<const uint8_t> bytes;
  std::string_view statement;
  BlockType type = BlockType::kByteData;
  bool inBlock = false;  // inside a block of the map's
};

// "name = $+offset": a name for a byte inside the statement that follows.
struct EquateLine {
  int64_t address = 0;  // the byte's
  std::string_view name;
  unsigned offset = 0;
};

// Every event, doing nothing: a sink derives from it and writes the lines
// it shows.
struct ListingSinkBase {
  void Label(const LabelLine&) {}
  void Statement(const Instruction&, const OperandNames&) {}
  // A statement of the default table's form in the row, one without
  // operands, left undecoded: the form's text over the bytes there.
  void TextStatement(int64_t, uint16_t, const uint8_t*) {}
  void Data(const DataLine&) {}
  void Equate(const EquateLine&) {}
  void Comment(std::string_view) {}
  // The blank line that parts routines, before the label at the address
  // when the map's comments come between it and its label line.
  void Separator(int64_t) {}
};

template <class Sink>
concept ListingSink = requires(Sink& sink, const LabelLine& label, const Instruction& instruction,
                               const OperandNames& names, const DataLine& data,
                               const EquateLine& equate, std::string_view text,
                               const uint8_t* bytes) {
  sink.Label(label);
  sink.Statement(instruction, names);
  sink.TextStatement(int64_t{0}, uint16_t{0}, bytes);
  sink.Data(data);
  sink.Equate(equate);
  sink.Comment(text);
  sink.Separator(int64_t{0});
};

// The sinks in order, each given every line: the index learns a statement
// before the writer writes it.
template <ListingSink... Sinks>
class ListingStream {
 public:
  explicit ListingStream(Sinks&... sinks) : sinks_(sinks...) {}

  [[gnu::always_inline]] void Label(const LabelLine& line) {
    Each([&](auto& sink) { sink.Label(line); });
  }
  [[gnu::always_inline]] void Statement(const Instruction& instruction, const OperandNames& names) {
    Each([&](auto& sink) { sink.Statement(instruction, names); });
  }
  [[gnu::always_inline]] void TextStatement(int64_t address, uint16_t row, const uint8_t* bytes) {
    Each([&](auto& sink) { sink.TextStatement(address, row, bytes); });
  }
  [[gnu::always_inline]] void Data(const DataLine& line) {
    Each([&](auto& sink) { sink.Data(line); });
  }
  [[gnu::always_inline]] void Equate(const EquateLine& line) {
    Each([&](auto& sink) { sink.Equate(line); });
  }
  [[gnu::always_inline]] void Comment(std::string_view text) {
    Each([&](auto& sink) { sink.Comment(text); });
  }
  void Separator(int64_t address) {
    Each([&](auto& sink) { sink.Separator(address); });
  }

  template <class Sink>
  Sink& Get() {
    return std::get<Sink&>(sinks_);
  }

 private:
  template <class Call>
  [[gnu::always_inline]] void Each(Call call) {
    std::apply([&](auto&... sink) { (call(sink), ...); }, sinks_);
  }

  std::tuple<Sinks&...> sinks_;
};

}  // namespace velkor
