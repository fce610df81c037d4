/*
 * Writes assembler source to an output buffer in one of three layouts, fixed when the writer is
 * built. The header comes first; then each item gets its label lines, StartLine and one of the two
 * line writers, and WriteClosing ends the text. StartLine puts the address in the line's pre; the
 * line writer then shows it before the statement in the listing layout and behind it, as a remark,
 * in the opcode layout. scratch_ is work space that the methods overwrite, so nothing in it lasts
 * between calls.
 */
#include "velkor/listing.hpp"

#include <algorithm>
#include <utility>

#include "velkor/text.hpp"

namespace velkor {

namespace {

constexpr std::string_view kIndent = "    ";
constexpr size_t kListingField = 20;
constexpr size_t kStatementField = 35;

// Going through unsigned makes the wrap well defined: 0x10005 gives 0x0005 and -1 gives 0xFFFF.
uint16_t Low16(int64_t v) { return static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFF); }

}  // namespace

Layout LayoutOf(const Options& options) {
  // The listing layout wins when both options are set.
  if (options.list) return Layout::kListing;
  if (options.sops) return Layout::kOpcode;
  return Layout::kPlain;
}

ListingWriter::ListingWriter(OutputBuffer& out, const Options& options, std::string baseName)
    : out_(out),
      layout_(LayoutOf(options)),
      nod_(options.nod),
      noe_(options.noe),
      baseName_(std::move(baseName)) {
  scratch_.reserve(256);
}

void ListingWriter::HeaderPrefix() {
  if (layout_ == Layout::kListing) out_.Put("0000");
}

void ListingWriter::WriteHeader(Fetcher& fetcher) {
  if (!noe_) {
    HeaderPrefix();
    out_.Put(kIndent);
    out_.Put("#include ");
    out_.Put(baseName_);
    out_.Put(".INC");
    out_.EndLine();
  }
  HeaderPrefix();
  out_.Put(kIndent);
  out_.Put("#include ti-85.h");
  out_.EndLine();
  out_.Put(kIndent);
  out_.Put(".org    0");
  out_.EndLine();
  if (!nod_) WriteDescription(fetcher);
}

// The description up to its zero byte as one .db string; the two quote
// characters stand outside the string as decimal numbers.
void ListingWriter::WriteDescription(Fetcher& fetcher) {
  HeaderPrefix();
  out_.Put(kIndent);
  out_.Put(".db     \"");
  uint8_t b = fetcher.FetchByte();
  // The byte that ends the loop is written as a number behind the closing quote. The text A"B and
  // its zero byte give "A",34,"B",0.
  while (b != 0 && fetcher.r != 0) {
    if (b == '\'' || b == '"') {
      scratch_ = "\",";
      AppendDecimal(scratch_, b);
      scratch_ += ",\"";
      out_.Put(scratch_);
    } else {
      out_.Put(static_cast<char>(b));
    }
    b = fetcher.FetchByte();
  }
  scratch_ = "\",";
  AppendDecimal(scratch_, b);
  out_.Put(scratch_);
  out_.EndLine();
}

void ListingWriter::WriteLabelLines(int64_t pc, const SymbolTables& symbols) {
  const auto line = [&](std::optional<int32_t> index, std::string_view marker,
                        std::string_view name) {
    if (!index) return;
    scratch_.clear();
    if (layout_ == Layout::kListing) {
      AppendHexWord(scratch_, Low16(pc));
      scratch_ += marker;
    } else {
      // Outside the listing layout a blank line sets the label apart.
      scratch_ += "\r\n";
    }
    scratch_ += name;
    AppendDecimal(scratch_, *index);
    scratch_ += ":\r\n";
    out_.Put(scratch_);
  };
  line(symbols.LabelAt(pc), " ------ ", "Label");
  line(symbols.DataAt(pc), " -- ", "Data");
}

void ListingWriter::StartLine(int64_t pc, LineState& line) {
  if (layout_ != Layout::kListing) out_.Put(kIndent);
  if (layout_ == Layout::kPlain) return;  // the plain layout shows no prefix
  line.pre.clear();
  AppendHexWord(line.pre, Low16(pc));
  line.pre.push_back(' ');
}

void ListingWriter::WriteInstructionLine(LineState& line) {
  switch (layout_) {
    case Layout::kListing:
      PadTo(line.pre, kListingField);
      out_.Put(line.pre);
      out_.Put(line.out);
      break;
    case Layout::kOpcode:
      PadTo(line.out, kStatementField);
      out_.Put(line.out);
      out_.Put("; ");
      out_.Put(line.pre);
      // The signed subtraction gives -2 for a pre of 22 characters, where size_t would wrap to a
      // huge count.
      out_.Blanks(static_cast<long>(kListingField) - static_cast<long>(line.pre.size()));
      out_.Put(line.cs);
      break;
    case Layout::kPlain:
      out_.Put(line.out);
      break;
  }
  if (!line.post.empty()) out_.Put(line.post);
  out_.EndLine();
}

void ListingWriter::WriteDataByteLine(uint8_t b, LineState& line) {
  Fetcher::AppendHexForm(line.pre, b);
  scratch_ = ".db     $";
  AppendHexByte(scratch_, b);
  if (layout_ == Layout::kOpcode) {
    // The statement is 11 characters, so 24 blanks reach column 35, kStatementField, and the
    // remark lines up with those of instructions.
    scratch_.append(24, ' ');
    scratch_ += "; ";
    scratch_ += line.pre;
    if (b >= 32) {
      // The min keeps the unsigned difference at zero when pre is longer than its field.
      scratch_.append(kListingField - std::min(kListingField, line.pre.size()), ' ');
      scratch_ += '\'';
      scratch_ += static_cast<char>(b);
      scratch_ += '\'';
    }
  } else {
    if (layout_ == Layout::kListing) {
      PadTo(line.pre, kListingField);
      out_.Put(line.pre);
    }
    if (b >= 32) {
      scratch_ += " ; '";
      scratch_ += static_cast<char>(b);
      scratch_ += '\'';
    }
  }
  out_.Put(scratch_);
  out_.EndLine();
}

void ListingWriter::WriteClosing(int64_t pc) {
  if (layout_ == Layout::kListing) {
    scratch_.clear();
    AppendHexWord(scratch_, Low16(pc));
    // Four digits, 12 blanks and the indentation make 20, the column where statements start in the
    // listing layout.
    scratch_.append(12, ' ');
    out_.Put(scratch_);
  }
  out_.Put(kIndent);
  out_.Put(".end");
  out_.EndLine();
}

}  // namespace velkor
