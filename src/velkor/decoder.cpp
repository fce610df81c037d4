#include "velkor/decoder.hpp"

#include <algorithm>
#include <array>

#include "velkor/platform_names.hpp"
#include "velkor/text.hpp"

namespace velkor {

namespace {

constexpr size_t kMnemonicField = 8;

// The mnemonic padded to its field in one assignment (this runs at every
// instruction of both passes).
void AssignMnemonic(std::string& out, std::string_view mnemonic) {
  if (mnemonic.size() >= kMnemonicField) {
    out.assign(mnemonic);
    return;
  }
  std::array<char, kMnemonicField> field;
  field.fill(' ');
  mnemonic.copy(field.data(), mnemonic.size());
  out.assign(field.data(), field.size());
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The mnemonic of an indexed bit operation from its fourth byte: BIT, RES
// and SET by bits 7-6, the rotations and shifts by bits 5-3 when 7-6 are 0.
std::string_view IndexedBitMnemonic(uint8_t fourth) {
  constexpr std::string_view kBitOps[] = {"", "BIT", "RES", "SET"};
  constexpr std::string_view kShifts[] = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "", "SRL"};
  if ((fourth & 7) != 6) return {};
  if ((fourth >> 6) != 0) return kBitOps[fourth >> 6];
  return kShifts[(fourth >> 3) & 7];
}

}  // namespace

Decoder::Decoder(Fetcher& fetcher, SymbolTables& symbols, ListingWriter* listing,
                 const DecodeContext& context)
    : f_(fetcher), symbols_(symbols), listing_(listing), context_(context), out_(fetcher.line.out) {
  builtAsc_.reserve(8);
  builtPar_.reserve(16);
}

// For a prefix, the second byte is read once and looked up among the
// prefix's rows; trying the rows one by one would end in the same state.
const TInstruction* Decoder::FindRow(uint8_t b) {
  const RowSpan span = RowsByFirstByte[b];
  if (span.first == span.last) return nullptr;
  f_.CaptureByte(b);
  const TInstruction* first = &Instructions[span.first];
  if (first->SOp == kNoSecondByte) return first;
  return FindPrefixedRow(first, &Instructions[0] + span.last);
}

// Apart, so that the common one-byte lookup stays small enough to inline.
const TInstruction* Decoder::FindPrefixedRow(const TInstruction* first, const TInstruction* last) {
  const uint8_t second = f_.FetchByte();
  const TInstruction* row = std::lower_bound(
      first, last, second, [](const TInstruction& r, uint8_t s) { return r.SOp < s; });
  if (row != last && row->SOp == second) return row;
  f_.StepBack(1);
  f_.RestoreLine();
  return nullptr;
}

// E is a 32-bit value: an end that it puts more than 2^31 below the item
// wraps around as a 32-bit difference would, to a room that fits any row.
// An end from the file's size never lies that far below.
bool Decoder::Fits(const TInstruction& row, int64_t start) const {
  int64_t room = context_.mpc - start;
  if (room < INT32_MIN) room += int64_t{1} << 32;
  return room >= int64_t{row.len};
}

bool Decoder::MatchInstruction(uint8_t b) {
  const int64_t start = f_.pc;
  const TInstruction* row = FindRow(b);
  if (row == nullptr) return false;
  if (!Fits(*row, start)) {
    if (row->SOp != kNoSecondByte) f_.StepBack(1);
    f_.RestoreLine();
    return false;
  }
  std::string_view asc = row->Asc;
  std::string_view par = row->Par;
  if (row->SOp == 0xCB && (row->OpCode == 0xDD || row->OpCode == 0xFD)) {
    BuildIndexedBitOperation(row->OpCode);
    asc = builtAsc_;
    par = builtPar_;
  }
  if (Text()) {
    AssignMnemonic(out_, asc);
  } else {
    out_.clear();
  }
  ExpandOperands(par, row->OpCode);
  if (context_.pass == 2 && listing_ != nullptr) listing_->WriteInstructionLine(f_.line);
  return true;
}

// Looks ahead at the displacement and the fourth byte, then gives both back
// so that the operand expansion reads and captures them once.
void Decoder::BuildIndexedBitOperation(uint8_t prefix) {
  f_.SaveLine();
  f_.FetchByte();
  const uint8_t fourth = f_.FetchByte();
  const std::string_view index = prefix == 0xDD ? "(IX+#B)#X" : "(IY+#B)#X";
  const std::string_view mnemonic = IndexedBitMnemonic(fourth);
  if (mnemonic.empty()) {
    builtAsc_ = "!!!!!";
    builtPar_ = "!!!!!";
  } else {
    builtAsc_ = mnemonic;
    builtPar_.clear();
    if ((fourth >> 6) != 0) {
      builtPar_.push_back(static_cast<char>('0' + ((fourth >> 3) & 7)));
      builtPar_.push_back(',');
    }
    builtPar_ += index;
  }
  f_.StepBack(2);
  f_.RestoreLine();
}

void Decoder::ExpandOperands(std::string_view par, uint8_t opcode) {
  const size_t n = par.size();
  for (size_t p = 0; p < n; ++p) {
    if (par[p] != '#') {
      if (Text()) out_.push_back(par[p]);
      continue;
    }
    if (p + 1 == n) break;  // a trailing "#" reads nothing
    switch (UpperAscii(par[p + 1])) {
      case 'A': ExpandAddress(); break;
      case 'W': ExpandWord(opcode); break;
      case 'B': ExpandByte(opcode); break;
      case 'J': ExpandRelative(); break;
      case 'X': f_.FetchByte(); break;
      default: continue;  // the "#" vanishes; the next character is plain
    }
    ++p;
  }
}

void Decoder::AppendName(std::string_view prefix, int32_t index) {
  out_ += prefix;
  AppendDecimal(out_, index);
}

void Decoder::AppendHex(uint16_t word) {
  out_.push_back('$');
  AppendHexWord(out_, word);
}

// The label test runs in both passes; the text is built only when shown.
void Decoder::AppendLabelOrHex(uint16_t address) {
  const auto label = symbols_.LabelTest(address, context_.mpc);
  if (!Text()) return;
  if (label) {
    AppendName("Label", *label);
  } else {
    AppendHex(address);
  }
}

// A jump or call target: ZShell's ROM_CALL and relative-call entries
// replace the whole statement with their macro.
void Decoder::ExpandAddress() {
  const uint16_t w = f_.FetchWord();
  if (w == ROM_CALL) {
    const uint8_t number = f_.FetchByte();
    if (!Text()) return;
    out_.assign("ROM_CALL(");
    if (const auto name = RomCallName(number)) {
      out_ += *name;
    } else {
      out_.push_back('$');
      AppendHexByte(out_, number);
    }
    out_.push_back(')');
    return;
  }
  if (const auto rel = FindRel(w)) {
    const uint16_t target = f_.FetchWord();
    if (Text()) {
      out_.assign(rel->Asc);
      out_.push_back('(');
    }
    AppendLabelOrHex(target);
    if (Text()) out_.push_back(')');
    return;
  }
  if (const auto call = FindCall(w)) {
    if (Text()) out_ += call->Asc;
    return;
  }
  AppendLabelOrHex(w);
}

void Decoder::ExpandWord(uint8_t opcode) {
  const uint16_t w = f_.FetchWord();
  if (const auto ram = FindGlobalData(w)) {
    if (Text()) out_ += ram->Asc;
    return;
  }
  if (const auto data = symbols_.DataTest(w, context_.mpc, opcode)) {
    if (Text()) AppendName("Data", *data);
    return;
  }
  const auto constant = symbols_.ConstantStep(w, context_.pass, context_.mineq);
  if (!Text()) return;
  if (constant) {
    AppendName("Const", *constant);
  } else {
    AppendHex(w);
  }
}

void Decoder::ExpandByte(uint8_t opcode) {
  const uint8_t tb = f_.FetchByte();
  if (!Text()) return;
  if ((opcode == 0xDB || opcode == 0xD3) && tb <= 7) {
    std::string& post = f_.line.post;
    post += " ; Port ";
    AppendDecimal(post, tb);
    post.push_back(' ');
    post += Ports[tb];
  }
  out_.push_back('$');
  AppendHexByte(out_, tb);
}

// The target is the address of the next instruction plus the signed
// displacement, cut to 16 bits.
void Decoder::ExpandRelative() {
  const uint8_t tb = f_.FetchByte();
  const uint32_t target =
      static_cast<uint32_t>(static_cast<int8_t>(tb)) + static_cast<uint32_t>(f_.pc) + 1u;
  AppendLabelOrHex(static_cast<uint16_t>(target & 0xFFFF));
}

}  // namespace velkor
