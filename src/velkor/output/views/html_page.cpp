// The page's writer: its face, and the lines it is handed, as they come
// or kept by their key.
#include "velkor/output/views/html_page.hpp"

#include <charconv>
#include <utility>

#include "velkor/platform/name_meanings.hpp"
#include "velkor/output/views/page.hpp"

namespace velkor {

using namespace html;

namespace {

// Plain colours on a light ground; nothing hides or replaces text, so what
// is selected and copied is the listing. Long lists of referrers wrap
// rather than widen the page.
constexpr std::string_view kStyle =
    "body{margin:0;background:#fbfaf5;color:#1d1d1d;font-family:sans-serif}\n"
    "h1{margin:0;padding:10px 16px;font-size:18px;background:#e8e4d4;border-bottom:1px solid "
    "#c9c2a8}\n"
    "pre{margin:0;padding:12px 16px;font:14px/1.4 \"DejaVu Sans Mono\",\"Liberation "
    "Mono\",monospace;overflow-x:auto}\n"
    "a{color:#0b4fb3;text-decoration:none;border-bottom:1px solid #7d9fd6}\n"
    "a:hover{background:#dce8fb}\n"
    ".l{color:#8a1c00;font-weight:bold}\n"
    ".p,.o{color:#8a8470}\n"
    ".c{color:#4d6b2f}\n"
    ".s{color:#8c3a8c}\n"
    ".r{color:#6b6b6b;white-space:pre-wrap}\n"
    "abbr{text-decoration:none;border-bottom:1px dotted #8a8470;cursor:help}\n"
    ":target{background:#fff0a0}\n"
    "svg.sprite{vertical-align:top;margin-left:3em;border:1px solid #c9c2a8;background:#eef0e6}\n"
    "nav,section{padding:4px 16px 12px;border-top:1px solid #c9c2a8}\n"
    "h2{font-size:16px;margin:8px 0}h3{font-size:14px;margin:8px 0 4px}\n"
    "ul.index{margin:0;padding:0;list-style:none;columns:18em;font:13px/1.5 monospace}\n"
    ".addr{color:#8a8470}\n"
    "table.map{border-collapse:collapse;font:13px/1.5 monospace}\n"
    "table.map td{padding:1px 10px 1px 0}\n"
    "tr.code td.k{color:#0b4fb3}tr.data td.k{color:#8a1c00}tr.strings td.k{color:#8c3a8c}"
    "tr.unreached td.k{color:#6b6b6b;font-style:italic}\n"
    "a.n{color:#6b4a00;border-bottom:1px dotted #b08a3c}\n"
    "ul.notes{margin:0;padding:0;list-style:none;font:13px/1.5 monospace}\n"
    "table.routines{border-collapse:collapse;font:13px/1.5 monospace}\n"
    "table.routines th{text-align:left;font-weight:normal;color:#8a8470;padding:1px 14px 1px 0}\n"
    "table.routines td{padding:1px 14px 1px 0}td.n{text-align:right}\n"
    "th button{font:inherit;color:#0b4fb3;background:none;border:0;border-bottom:1px dotted "
    "#7d9fd6;padding:0;cursor:pointer}\n"
    ".strip{display:flex;height:32px;overflow:hidden;border:1px solid #8a8470;margin:4px 0 0}\n"
    ".strip a,.strip span{flex-basis:0;min-width:0;border:0}.strip.few a,.strip.few span{min-width:min(3px,.3%)}\n"
    ".strip a:hover{opacity:.6}\n"
    ".scale{display:flex;font:12px monospace;color:#8a8470;margin-bottom:6px}"
    ".scale span+span{margin-left:auto}\n"
    ".legend{margin:0 0 8px;padding:0;list-style:none;display:flex;gap:18px;font:13px monospace}\n"
    ".legend span{display:inline-block;width:14px;height:14px;margin-right:5px;vertical-align:-2px;"
    "border:1px solid #8a8470}\n"
    ".strip .code,.legend .code{background:#5b8bd6}.strip .data,.legend .data{background:#d9824a}"
    ".strip .strings,.legend .strings{background:#a561b5}"
    ".strip .unreached,.legend .unreached{background:#b4b4b4}\n";

// A line is held until its end is seen, up to this length; the rest of a
// longer one (a description without its zero byte) is written as it comes,
// as plain text.
constexpr size_t kLongestTokenisedLine = 16 * 1024;

}  // namespace

// The other members are built from the sorted knowledge_, so it has to be initialised before them.
// Members are initialised in the order the class declares them, whatever the order written here.
// defined_ has one flag for each label, at the label's place in the sorted list.
HtmlPageWriter::Page::Page(OutputBuffer& out, PageKnowledge knowledge)
    : out_(out),
      knowledge_(Sorted(std::move(knowledge))),
      names_(knowledge_.labels, knowledge_.constants, NameMeanings(), knowledge_.constantValues),
      defined_(knowledge_.labels.size(), false),
      idNames_(IdNames(knowledge_.labels)) {}

// The program name moves over from the old knowledge before that is replaced, so a name in the new
// knowledge is dropped. All that was derived from the old labels is rebuilt, and the kept pages
// and shapes are cleared: a line that needed no markup before may hold a name that is a link now.
// lastAnchored_ stays as it is, so an address anchored before this call gets no second anchor.
void HtmlPageWriter::Page::Learn(PageKnowledge knowledge) {
  knowledge.programName = std::move(knowledge_.programName);
  knowledge_ = Sorted(std::move(knowledge));
  names_ = NameTable(knowledge_.labels, knowledge_.constants, NameMeanings(), knowledge_.constantValues);
  defined_.assign(knowledge_.labels.size(), false);
  numberedLinked_.clear();  // the lines so far knew no constants
  idNames_ = IdNames(knowledge_.labels);
  statements_.Clear();
  fixedPages_.clear();
  shapes_.clear();
}

void HtmlPageWriter::Page::Begin() {
  Emit(out_, "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>");
  PutEscapedName(out_, Title());
  Emit(out_, "</title>\n<style>\n");
  Emit(out_, kStyle);
  Emit(out_, "</style>\n</head>\n<body>\n<h1>");
  PutEscapedName(out_, Title());
  Emit(out_, "</h1>\n<pre>\n");
}

// A line that a lone line feed starts (inside a description) has the
// address of the piece, and no columns.
void HtmlPageWriter::Page::Text(const LineFacts& facts, std::string_view text) {
  // The piece's facts hold for the line it starts. When a line is already open, the facts it began
  // with stay, and a line after a line feed in the piece gets the address alone. For "ab", CR, LF,
  // "cd", Finish ends the line "ab" and Continue holds "cd" until a later piece ends it.
  LineFacts next = facts;
  while (!text.empty()) {
    if (!inLine_) {
      line_ = next;
      lineAddress_ = next.address;
      inLine_ = true;
    }
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return Continue(text);
    Finish(text.substr(0, end));
    text.remove_prefix(end + 1);
    next = LineFacts(facts.address);
  }
}

// A whole line skips held_, unless an unfinished line is open, which this text then continues, or
// it is too long to tokenise. The line must end in CR LF, as two bytes are cut off unseen. EndLine
// runs only if StartLine returns false, and inLine_ stays false throughout.
void HtmlPageWriter::Page::Line(const LineFacts& facts, std::string_view line) {
  if (inLine_ || line.size() > kLongestTokenisedLine) return Text(facts, line);
  line_ = facts;
  lineAddress_ = facts.address;
  if (!StartLine(line.substr(0, line.size() - 2), true)) EndLine();
}

// Sets what StartLine would otherwise leave from the line before: a kept line has no picture, no
// label and no listing layout. The callers have ruled out a picture at this address before they
// come here.
void HtmlPageWriter::Page::StartKeptLine(const LineFacts& facts) {
  line_ = facts;
  lineAddress_ = facts.address;
  AnchorLine();
  pictureDue_ = false;
  listingLayout_ = false;
  lineLabel_ = nullptr;
}

// An empty string means that no page is kept for the key, and a key past the end of fixedPages_
// reads as the same. The first line of a key takes the full way through Line, and its page is then
// picked up from the statement cache. Later ones copy that page, without the zero bytes that pad
// it, and differ only in their anchor.
[[gnu::always_inline]] inline void HtmlPageWriter::Page::FixedLine(const LineFacts& facts, std::string_view line, uint16_t key) {
  const std::string& fixed = key < fixedPages_.size() ? fixedPages_[key] : kNoPage;
  if (fixed.empty() || inLine_ || PictureDueAt(facts.address)) {  // none kept yet
    Line(facts, line);
    KeepFixedPage(line.substr(0, line.size() - 2), key);
    return;
  }
  StartKeptLine(facts);
  PutKeptLine({}, std::string_view(fixed.data(), fixed.size() - kPagePadding), true);
}

// A shape still unknown is learnt after its line is written; one known as marked up goes through
// Line each time. Only kAsItStands takes the short way, which copies the text unescaped, and may
// do so because a line of this shape was found equal to its page.
[[gnu::always_inline]] inline void HtmlPageWriter::Page::ShapedLine(const LineFacts& facts, std::string_view line, uint16_t key) {
  const Shape shape = key < shapes_.size() ? shapes_[key] : Shape::kUnknown;
  if (shape != Shape::kAsItStands || inLine_ || PictureDueAt(facts.address)) {
    Line(facts, line);
    if (shape == Shape::kUnknown) LearnShape(line.substr(0, line.size() - 2), key);
    return;
  }
  StartKeptLine(facts);
  // The line is built directly in the buffer: each step returns the place after what it wrote, and
  // CommitLine takes the last one. The span opened here and the one closed at the end hang on the
  // same lineAnchored_.
  char* at = out_.LineRoom();
  if (lineAnchored_) {
    at = Put("<span id=\"", at);
    at = Put("\">", ItemIdAt(at, lineAddress_));
  }
  at = Put(line.substr(0, line.size() - 2), at);
  out_.CommitLine(Put(lineAnchored_ ? std::string_view("</span>\n") : std::string_view("\n"), at));
}

// Labels already in order, as the header asks for, cost one check. The stable sort keeps labels at
// the same address in the order given.
PageKnowledge HtmlPageWriter::Page::Sorted(PageKnowledge knowledge) {
  if (!std::ranges::is_sorted(knowledge.labels, {}, &IndexedLabel::address)) {
    std::ranges::stable_sort(knowledge.labels, {}, &IndexedLabel::address);
  }
  return knowledge;
}

// Holds the line until its end is seen or it outgrows the limit. With 16000 bytes held and a part
// of 1000, 384 more fill held_ to 16384, that much is tokenised, and the other 616 bytes go out as
// plain text, like all that follows up to the line's end.
void HtmlPageWriter::Page::Continue(std::string_view part) {
  if (untokenised_) return PutUntokenised(part, false);
  if (held_.size() + part.size() <= kLongestTokenisedLine) {
    held_ += part;
    return;
  }
  const size_t room = kLongestTokenisedLine - held_.size();
  held_ += part.substr(0, room);
  StartLine(held_, false);
  held_.clear();
  untokenised_ = true;
  PutUntokenised(part.substr(room), false);
}

// The part comes without its line feed but may end in a carriage return, which does not count
// towards the limit: a line of exactly 16384 bytes and its CR is still tokenised.
void HtmlPageWriter::Page::Finish(std::string_view part) {
  if (!untokenised_ &&
      held_.size() + WithoutCarriageReturn(part).size() > kLongestTokenisedLine) {
    // Continue is sure to overflow here, so it writes the part and sets untokenised_. The part is
    // emptied to keep it from being written twice, and the branch below ends the line.
    Continue(part);
    part = {};
  }
  if (untokenised_) {
    PutUntokenised(part, true);
    untokenised_ = false;
  } else if (held_.empty()) {
    StartLine(WithoutCarriageReturn(part), false);
  } else {
    // The carriage return is cut from the joined text, as it may have come in an earlier piece
    // than the line feed.
    held_ += part;
    StartLine(WithoutCarriageReturn(held_), false);
    held_.clear();
  }
  EndLine();
  inLine_ = false;
}

// A carriage return at the end of a part is held back, since only what follows tells whether it
// belongs to the line end. "ab" CR followed by "cd" writes the CR before "cd"; followed by the end
// of the line, it is dropped. An empty part in mid-line changes nothing.
void HtmlPageWriter::Page::PutUntokenised(std::string_view part, bool lineEnds) {
  if (carriageReturnHeld_ && (!part.empty() || !lineEnds)) {
    if (part.empty()) return;
    PutListingText(out_, "\r");
  }
  carriageReturnHeld_ = part.ends_with('\r');
  if (carriageReturnHeld_) part.remove_suffix(1);
  PutListingText(out_, part);
  if (lineEnds) carriageReturnHeld_ = false;
}

// Only an address above the last one anchored gets an anchor, so each id is given once: of several
// lines at one address the first has it. This relies on addresses that do not decrease. EndLine
// reads lineAnchored_ to close the span.
void HtmlPageWriter::Page::AnchorLine() {
  lineAnchored_ = lineAddress_ != kNoLineAddress && lineAddress_ > lastAnchored_;
  if (lineAnchored_) {
    lastAnchored_ = lineAddress_;
    MarkAnchored(lineAddress_);
  }
}

// Runs after the line was written, when the statement cache may hold its page. If it does not, the
// shape stays unknown and the next line of the key tries again.
void HtmlPageWriter::Page::LearnShape(std::string_view line, uint16_t key) {
  if (inLine_ || !PlainStatementLine() || line.size() > StatementCache::kLongestPage) {
    return;
  }
  const std::string_view page = statements_.Find(line);
  if (page.empty()) return;
  if (shapes_.size() <= key) shapes_.resize(size_t{key} + 1, Shape::kUnknown);
  shapes_[key] = page == line ? Shape::kAsItStands : Shape::kMarkedUp;
}

void HtmlPageWriter::Page::KeepFixedPage(std::string_view line, uint16_t key) {
  if (inLine_ || !PlainStatementLine()) return;
  const std::string_view page = statements_.Find(line);
  if (page.empty() && !line.empty()) return;  // an empty line's page is empty
  if (fixedPages_.size() <= key) fixedPages_.resize(size_t{key} + 1);
  // The padding also makes the entry of an empty line non-empty, which is how FixedLine tells a
  // kept page from none.
  fixedPages_[key].assign(page);
  fixedPages_[key].append(kPagePadding, '\0');
}

// The order matters: the anchor's span closes before a picture, and the referrers follow the line
// feed because they are lines of their own. On a label line a picture that is due is not written
// here.
void HtmlPageWriter::Page::EndLine() {
  if (lineAnchored_) Emit(out_, "</span>");
  if (pictureDue_ && lineLabel_ == nullptr) WriteSprites();
  Emit(out_, '\n');
  if (lineLabel_ != nullptr) WriteReferrers(*lineLabel_);
}

// Collects the values of label names made of "a" and 4 to 16 lower-case hex digits, with no
// leading zero beyond four digits. "a8000" gives 0x8000 and "added" gives 0xDDED, while "a08000"
// and "add" are passed over. Sixteen digits just fit 64 bits, so the conversion cannot overflow.
std::vector<int64_t> HtmlPageWriter::Page::IdNames(std::span<const IndexedLabel> labels) {
  std::vector<int64_t> addresses;
  for (const IndexedLabel& label : labels) {
    const std::string_view name = label.name;
    if (name.size() < 5 || name.size() > 17 || name[0] != 'a' || (name.size() > 5 && name[1] == '0')) {
      continue;
    }
    if (!std::ranges::all_of(name.substr(1), IsLowerHex)) continue;
    uint64_t value = 0;
    std::from_chars(name.data() + 1, name.data() + name.size(), value, 16);
    addresses.push_back(static_cast<int64_t>(value));
  }
  std::ranges::sort(addresses);
  return addresses;
}

HtmlPageWriter::HtmlPageWriter(OutputBuffer& out, PageKnowledge knowledge)
    : page_(std::make_unique<Page>(out, std::move(knowledge))) {}
// Defaulted here and not in the header, because the unique_ptr can delete a Page only where the
// class is complete.
HtmlPageWriter::~HtmlPageWriter() = default;
void HtmlPageWriter::Begin() { page_->Begin(); }
void HtmlPageWriter::Text(const LineFacts& facts, std::string_view text) { page_->Text(facts, text); }
void HtmlPageWriter::Line(const LineFacts& facts, std::string_view line) { page_->Line(facts, line); }
// Page's FixedLine and ShapedLine are forced inline, so their bodies must stand in this file,
// where these forwarders take them in.
void HtmlPageWriter::FixedLine(const LineFacts& facts, std::string_view line, uint16_t key) {
  page_->FixedLine(facts, line, key);
}
void HtmlPageWriter::ShapedLine(const LineFacts& facts, std::string_view line, uint16_t key) {
  page_->ShapedLine(facts, line, key);
}
void HtmlPageWriter::End() { page_->End(); }
void HtmlPageWriter::End(const ListingIndex& index) { page_->End(index); }
void HtmlPageWriter::Learn(PageKnowledge knowledge) { page_->Learn(std::move(knowledge)); }

}  // namespace velkor
