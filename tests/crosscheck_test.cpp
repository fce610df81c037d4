// Checks the instruction table and the complete instruction set against two
// outside sources: z80dasm must read every Z80 row's bytes as the row's
// instruction, and the GNU assembler (Z180 mode) must turn every row's text
// back into its bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gnu_as.hpp"
#include "reassembly.hpp"
#include "support.hpp"
#include "velkor/isa/complete_instruction_set.hpp"
#include "velkor/isa/decoder.hpp"
#include "velkor/isa/instruction_table.hpp"

namespace velkor::test {
namespace {

constexpr size_t kStride = 8;              // every row starts at a multiple of this
constexpr uint8_t kSetZeroIndexed = 0xC6;  // fourth byte of SET 0,(IX+d)

bool IsZ180Row(const InstructionForm& row) {
  return row.opcode == 0xED &&
         (row.secondOpcode == 0x74 || row.secondOpcode == 0x76 || row.secondOpcode == 0x83 ||
          row.secondOpcode == 0x8B || row.secondOpcode == 0x93 || row.secondOpcode == 0x9B);
}

bool IsIndexedBitRow(const InstructionForm& row) {
  return row.secondOpcode == 0xCB && (row.opcode == 0xDD || row.opcode == 0xFD);
}

// The instruction's bytes: opcode bytes, then operand bytes from `first`
// upwards (all zero when first is 0). The fourth byte of the indexed bit
// rows is the one that their stored text "SET 0" stands for.
Bytes RowBytes(const InstructionForm& row, uint8_t first) {
  Bytes b = {row.opcode};
  if (row.opcodeBytes() == 2) b.push_back(row.secondOpcode);
  uint8_t next = first;
  while (b.size() < row.length) {
    b.push_back(next);
    if (next != 0) ++next;
  }
  if (IsIndexedBitRow(row)) b[3] = kSetZeroIndexed;
  return b;
}

enum class Dialect { kZ80dasm, kGnuAs };

// The row's text with each placeholder replaced by the operand bytes, in
// the notation of the other tool: z80dasm-like decimal or GNU as hex.
std::string Instantiate(const InstructionForm& row, const Bytes& bytes, Dialect dialect) {
  size_t at = row.opcodeBytes();
  std::string s(row.mnemonic);
  if (!row.operandTemplate.empty()) s += ' ';
  char buf[16];
  for (size_t i = 0; i < row.operandTemplate.size(); ++i) {
    if (row.operandTemplate[i] != '#') {
      s += row.operandTemplate[i];
      continue;
    }
    const char letter = row.operandTemplate[++i];
    if (letter == 'B') {
      std::snprintf(buf, sizeof buf, dialect == Dialect::kGnuAs ? "0x%02x" : "%d", bytes[at]);
      at += 1;
    } else if (letter == 'W' || letter == 'A') {
      std::snprintf(buf, sizeof buf, dialect == Dialect::kGnuAs ? "0x%04x" : "%d",
                    bytes[at] | bytes[at + 1] << 8);
      at += 2;
    } else if (letter == 'J') {  // both tools write the target relative to $
      std::snprintf(buf, sizeof buf, "$+%d", static_cast<int8_t>(bytes[at]) + 2);
      at += 1;
    } else {  // X: read, no text
      buf[0] = 0;
      at += 1;
    }
    s += buf;
  }
  return s;
}

// Upper case, blanks squeezed, every number (decimal, or hex with a
// trailing H) written in decimal: "ld (ix+000h),a" and "LD (IX+0),A"
// both become "LD (IX+0),A", "rst 8" and "RST 08H" both "RST 8".
std::string Normalise(std::string_view text) {
  std::string up;
  for (const char c : text) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string s;
  for (size_t i = 0; i < up.size();) {
    const bool starts = std::isdigit(static_cast<unsigned char>(up[i])) &&
                        (i == 0 || !std::isalnum(static_cast<unsigned char>(up[i - 1])));
    if (!starts) {
      if (!(up[i] == ' ' && !s.empty() && s.back() == ' ')) s += up[i];
      ++i;
      continue;
    }
    size_t j = i;
    while (j < up.size() && std::isxdigit(static_cast<unsigned char>(up[j]))) ++j;
    const std::string digits = up.substr(i, j - i);
    if (j < up.size() && up[j] == 'H') {
      s += std::to_string(std::stoul(digits, nullptr, 16));
      i = j + 1;
    } else {
      size_t k = i;
      while (k < up.size() && std::isdigit(static_cast<unsigned char>(up[k]))) ++k;
      s += std::to_string(std::stoul(up.substr(i, k - i)));
      i = k;
    }
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Every row at its own multiple of kStride, zero-filled, with room behind.
Bytes AllRows(uint8_t firstOperand) {
  Bytes image;
  for (const InstructionForm& row : InstructionForms) {
    Bytes b = RowBytes(row, firstOperand);
    b.resize(kStride, 0);
    image.insert(image.end(), b.begin(), b.end());
  }
  image.resize(image.size() + kStride, 0);
  return image;
}

// z80dasm's listing with address comments: address -> instruction text.
std::map<int, std::string> RunZ80dasm(const std::string& tool, const Bytes& image) {
  TempDir dir;
  WriteFile(dir / "rows.bin", image);
  const ProgramRun run = RunProgram(tool, {"-a", "-g", "0", "rows.bin"}, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::map<int, std::string> lines;
  const std::regex line(R"(^\t(.*?)\t+;([0-9a-f]{4})$)");
  std::istringstream in(run.out);
  std::string l;
  std::smatch m;
  while (std::getline(in, l)) {
    if (std::regex_match(l, m, line)) lines[std::stoi(m[2], nullptr, 16)] = m[1];
  }
  return lines;
}

TEST(CrossCheck, EveryZ80RowReadsTheSameInZ80dasm) {
  VELKOR_REQUIRE_TOOL(z80dasm, "z80dasm");
  for (const uint8_t firstOperand : {0x00, 0x11}) {
    const auto lines = RunZ80dasm(*z80dasm, AllRows(firstOperand));
    int z180 = 0;
    for (size_t i = 0; i < InstructionForms.size(); ++i) {
      const InstructionForm& row = InstructionForms[i];
      const int at = static_cast<int>(i * kStride);
      const auto here = lines.find(at);
      ASSERT_NE(here, lines.end()) << "no line at " << at;
      const auto next = std::next(here);
      ASSERT_NE(next, lines.end());
      const std::string theirs = Normalise(here->second);
      if (IsZ180Row(row)) {  // not Z80 instructions: z80dasm leaves the prefix as data
        EXPECT_EQ(theirs.rfind("DEFB 237", 0), 0u) << here->second;
        ++z180;
        continue;
      }
      const Bytes bytes = RowBytes(row, firstOperand);
      const std::string ours = Normalise(Instantiate(row, bytes, Dialect::kZ80dasm));
      EXPECT_EQ(ours, theirs) << std::hex << int{row.opcode} << " " << int{row.secondOpcode};
      EXPECT_EQ(next->first - at, row.length) << ours;
    }
    EXPECT_EQ(z180, 6);
  }
}

// The assembler reads the table's own notation ("RST 00H", "IN A,(#B)"
// with a value), so the texts are checked as they stand, Z180 rows included.
TEST(CrossCheck, EveryRowAssemblesBackToItsBytes) {
  VELKOR_REQUIRE_TOOL(as, "z80-unknown-coff-as");
  VELKOR_REQUIRE_TOOL(objcopy, "z80-unknown-coff-objcopy");
  const uint8_t firstOperand = 0x21;
  std::string source;
  for (size_t i = 0; i < InstructionForms.size(); ++i) {
    const InstructionForm& row = InstructionForms[i];
    source += "  .org " + std::to_string(i * kStride) + "\n  ";
    source += Instantiate(row, RowBytes(row, firstOperand), Dialect::kGnuAs) + "\n";
  }
  source += "  .org " + std::to_string(InstructionForms.size() * kStride) + "\n";
  TempDir dir;
  WriteFile(dir / "rows.s", source);
  const ProgramRun assembled =
      RunProgram(*as, {"-march=z180", "-o", "rows.o", "rows.s"}, dir.path());
  ASSERT_EQ(assembled.exitCode, 0) << assembled.err;
  const ProgramRun copied =
      RunProgram(*objcopy, {"-O", "binary", "rows.o", "rows.bin"}, dir.path());
  ASSERT_EQ(copied.exitCode, 0) << copied.err;
  const std::string image = ReadFile(dir / "rows.bin");
  ASSERT_EQ(image.size(), InstructionForms.size() * kStride);
  for (size_t i = 0; i < InstructionForms.size(); ++i) {
    const InstructionForm& row = InstructionForms[i];
    Bytes expected = RowBytes(row, firstOperand);
    expected.resize(kStride, 0);
    const Bytes actual(image.begin() + static_cast<long>(i * kStride),
                       image.begin() + static_cast<long>((i + 1) * kStride));
    EXPECT_EQ(actual, expected) << Instantiate(row, RowBytes(row, firstOperand), Dialect::kGnuAs);
  }
}

// The indexed bit operations are built by the matcher from their fourth
// byte; every one it names must be the instruction z80dasm reads.
TEST(CrossCheck, IndexedBitOperationsReadTheSameInZ80dasm) {
  VELKOR_REQUIRE_TOOL(z80dasm, "z80dasm");
  Bytes image;
  for (const uint8_t prefix : {0xDD, 0xFD}) {
    for (int fourth = 6; fourth < 256; fourth += 8) {
      image.insert(image.end(), {prefix, 0xCB, 0x05, static_cast<uint8_t>(fourth)});
      image.resize(image.size() + kStride - 4, 0);
    }
  }
  // Our statements by address, from the listing layout.
  std::map<int, std::string> ours;
  std::istringstream in(Disassemble(image, {"/D", "/N", "/L"}).listing);
  for (std::string l; std::getline(in, l);) {
    if (l.size() > 20 && l[4] == ' ' && l[5] != '-') {
      ours[std::stoi(l.substr(0, 4), nullptr, 16)] = l.substr(20, l.size() - 21);
    }
  }
  image.resize(image.size() + kStride, 0);
  const auto theirs = RunZ80dasm(*z80dasm, image);
  for (int at = 0; at < 64 * static_cast<int>(kStride); at += kStride) {
    ASSERT_EQ(ours.count(at), 1u) << at;
    ASSERT_EQ(theirs.count(at), 1u) << at;
    std::string mine = ours[at];
    for (size_t p = mine.find('$'); p != std::string::npos; p = mine.find('$')) {
      mine.replace(p, 3, mine.substr(p + 1, 2) + "h");  // $05 -> 05h
    }
    if (Normalise(theirs.at(at)).rfind("SLI ", 0) == 0) {  // undocumented: no name of ours
      EXPECT_EQ(mine, "!!!!!   !!!!!");
      continue;
    }
    EXPECT_EQ(Normalise(mine), Normalise(theirs.at(at))) << at;
    EXPECT_EQ(std::next(theirs.find(at))->first, at + 4);
    EXPECT_EQ(ours.upper_bound(at)->first, at + 4);
  }
}

// ---- the complete instruction set ----

// One form of the complete set with the bytes it stands for: a row, or an
// indexed bit operation with its fourth byte.
struct CompleteForm {
  const InstructionForm* form;
  Bytes bytes;
};

std::vector<CompleteForm> CompleteSet(uint8_t firstOperand) {
  std::vector<CompleteForm> all;
  for (const InstructionForm& row : CompleteForms) {
    if (!row.isIndexedBit()) all.push_back({&row, RowBytes(row, firstOperand)});
  }
  for (size_t i = 0; i < CompleteIndexedBitForms.size(); ++i) {
    const InstructionForm& form = CompleteIndexedBitForms[i];
    all.push_back({&form, {form.opcode, 0xCB, firstOperand, static_cast<uint8_t>(i % 256)}});
  }
  return all;
}

Bytes Image(const std::vector<CompleteForm>& forms) {
  Bytes image;
  for (const CompleteForm& f : forms) {
    Bytes b = f.bytes;
    b.resize(kStride, 0);
    image.insert(image.end(), b.begin(), b.end());
  }
  image.resize(image.size() + kStride, 0);
  return image;
}

// Bytes to forms: the decoder reads every form's bytes as that form.
TEST(CrossCheck, CompleteSetDecodesEveryFormFromItsBytes) {
  const Decoder decoder(0x10000, InstructionSet::kComplete);
  const auto forms = CompleteSet(0x21);
  EXPECT_EQ(forms.size(), kCompleteFormCount - 2 + kCompleteIndexedBitFormCount);
  for (const CompleteForm& f : forms) {
    const Instruction instruction = decoder.Decode(f.bytes, 0);
    EXPECT_EQ(instruction.form, f.form) << Instantiate(*f.form, f.bytes, Dialect::kGnuAs);
    EXPECT_EQ(instruction.length, f.bytes.size());
  }
}

// Text to bytes: GNU as (-march=z180+full, as velkor-asm runs it) turns
// every form's text into the form's bytes, except for the forms written as
// .db, whose text it assembles to other bytes (the documented encoding).
TEST(CrossCheck, CompleteSetTextsAssembleToTheirBytesOrAreWrittenAsBytes) {
  VELKOR_REQUIRE_TOOL(as, "z80-unknown-coff-as");
  VELKOR_REQUIRE_TOOL(objcopy, "z80-unknown-coff-objcopy");
  const auto forms = CompleteSet(0x21);
  std::string source;
  for (size_t i = 0; i < forms.size(); ++i) {
    source += "  .org " + std::to_string(i * kStride) + "\n  ";
    source += Instantiate(*forms[i].form, forms[i].bytes, Dialect::kGnuAs) + "\n";
  }
  source += "  .org " + std::to_string(forms.size() * kStride) + "\n";
  TempDir dir;
  WriteFile(dir / "rows.s", source);
  const ProgramRun assembled =
      RunProgram(*as, {"-march=z180+full", "-o", "rows.o", "rows.s"}, dir.path());
  ASSERT_EQ(assembled.exitCode, 0) << assembled.err;
  ASSERT_EQ(RunProgram(*objcopy, {"-O", "binary", "rows.o", "rows.bin"}, dir.path()).exitCode, 0);
  const std::string image = ReadFile(dir / "rows.bin");
  ASSERT_EQ(image.size(), forms.size() * kStride);
  int asBytes = 0;
  for (size_t i = 0; i < forms.size(); ++i) {
    Bytes expected = forms[i].bytes;
    expected.resize(kStride, 0);
    const Bytes actual(image.begin() + static_cast<long>(i * kStride),
                       image.begin() + static_cast<long>((i + 1) * kStride));
    const std::string text = Instantiate(*forms[i].form, forms[i].bytes, Dialect::kGnuAs);
    if (forms[i].form->writtenAsBytes) {
      EXPECT_NE(actual, expected) << text;
      ++asBytes;
    } else {
      EXPECT_EQ(actual, expected) << text;
    }
  }
  // NEG, RETN and IM at other ED codes (six, six and four; ED 74 and ED 76
  // are the Z180's TSTIO and SLP), LD (nn),HL and LD HL,(nn) after ED, and
  // BIT n,(IX+d) / (IY+d) whose low three bits are not 6.
  EXPECT_EQ(asBytes, 6 + 6 + 4 + 2 + 2 * 56);
}

// The listing made with --all-instructions goes back to the bytes through
// velkor-asm's mapping and assembler run, .db forms included.
TEST(CrossCheck, CompleteSetListingAssemblesBackToItsBytes) {
  VELKOR_REQUIRE_GNU_AS();
  const Bytes image = Image(CompleteSet(0x21));
  const Disassembled d = Disassemble(image, {"/D", "/N", "/L", "--all-instructions"});
  MapSettings settings;
  settings.platformInclude = VELKOR_SOURCE_DIR "/tools/ti-85.inc";
  const tools::AssemblyResult result = tools::Assemble(MapListing(d.listing, "OUT.ASM", settings));
  ASSERT_TRUE(result.ok) << result.messages;
  EXPECT_EQ(result.image, image);
}

// z80dasm's notation of the undocumented forms, made ours: SLI is SLL,
// "RES 0,(IX+5) & LD A,(IX+5)" is RES 0,(IX+5),A, and BIT, which copies
// nothing, drops the copy.
std::string OursFromZ80dasm(std::string theirs) {
  if (theirs.rfind("SLI ", 0) == 0) theirs.replace(0, 3, "SLL");
  const size_t copy = theirs.find(" & LD ");
  if (copy == std::string::npos) return theirs;
  const std::string reg = theirs.substr(copy + 6, theirs.find(',', copy) - copy - 6);
  theirs.resize(copy);
  if (theirs.rfind("BIT ", 0) != 0) theirs += "," + reg;
  return theirs;
}

TEST(CrossCheck, CompleteSetReadsTheSameInZ80dasm) {
  VELKOR_REQUIRE_TOOL(z80dasm, "z80dasm");
  for (const uint8_t firstOperand : {0x00, 0x11}) {
    const auto forms = CompleteSet(firstOperand);
    TempDir dir;
    WriteFile(dir / "rows.bin", Image(forms));
    const ProgramRun run = RunProgram(*z80dasm, {"-u", "-a", "-g", "0", "rows.bin"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::map<int, std::string> lines;
    const std::regex line(R"(^\t(.*?)\t+;([0-9a-f]{4})$)");
    std::istringstream in(run.out);
    std::smatch m;
    for (std::string l; std::getline(in, l);) {
      if (std::regex_match(l, m, line)) lines[std::stoi(m[2], nullptr, 16)] = m[1];
    }
    int unknownToZ80dasm = 0;
    for (size_t i = 0; i < forms.size(); ++i) {
      const InstructionForm& form = *forms[i].form;
      const int at = static_cast<int>(i * kStride);
      const auto here = lines.find(at);
      ASSERT_NE(here, lines.end()) << "no line at " << at;
      const std::string theirs = OursFromZ80dasm(Normalise(here->second));
      const std::string ours = Normalise(Instantiate(form, forms[i].bytes, Dialect::kZ80dasm));
      // The Z180 forms, and ED forms that only repeat another, are no Z80
      // instructions to z80dasm: it leaves the prefix as data.
      if (form.opcode == 0xED && (IsZ180Row(form) || form.writtenAsBytes)) {
        EXPECT_EQ(theirs.rfind("DEFB 237", 0), 0u) << ours << " / " << here->second;
        ++unknownToZ80dasm;
        continue;
      }
      EXPECT_EQ(ours, theirs) << std::hex << int{form.opcode} << " " << int{form.secondOpcode};
      ASSERT_NE(std::next(here), lines.end());
      EXPECT_EQ(std::next(here)->first - at, form.length) << ours;
    }
    EXPECT_EQ(unknownToZ80dasm, 6 + 6 + 6 + 4 + 2);
  }
}

}  // namespace
}  // namespace velkor::test
