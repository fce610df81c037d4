// The index's routines: each with its size and callers, in a table that
// the page's own script sorts by any column. Without the script the table
// stands in address order.
#include <charconv>

#include "velkor/output/views/page.hpp"

namespace velkor {

using namespace html;

namespace {

// The ends of the stretches of code (reached or not), in address order.
struct CodeStretch {
  int64_t first = 0;
  int64_t end = 0;
};

std::vector<CodeStretch> CodeStretches(std::span<const MapRange> ranges) {
  std::vector<CodeStretch> stretches;
  for (const MapRange& range : ranges) {
    if (!range.code) continue;
    if (!stretches.empty() && stretches.back().end == range.first) {
      stretches.back().end = range.end;
    } else {
      stretches.push_back({range.first, range.end});
    }
  }
  return stretches;
}

// A routine's bytes run up to the next routine or the end of its code;
// -1 where no stretch of code holds it (the index is not known).
std::vector<int64_t> RoutineSizes(std::span<const int64_t> starts, std::span<const MapRange> ranges) {
  const std::vector<CodeStretch> stretches = CodeStretches(ranges);
  std::vector<int64_t> sizes(starts.size(), -1);
  size_t stretch = 0;
  for (size_t i = 0; i < starts.size(); ++i) {
    while (stretch < stretches.size() && stretches[stretch].end <= starts[i]) ++stretch;
    if (stretch == stretches.size() || stretches[stretch].first > starts[i]) continue;
    int64_t end = stretches[stretch].end;
    if (i + 1 < starts.size() && starts[i + 1] > starts[i]) end = std::min(end, starts[i + 1]);
    sizes[i] = end - starts[i];
  }
  return sizes;
}

struct Callers {
  size_t callers = 0;  // calling routines (and jumps through tables)
  size_t calls = 0;    // calling statements
};

// The index keeps a call once per calling routine, target and kind, with
// its count. The routines' starts are sorted.
std::vector<Callers> CallersOf(std::span<const int64_t> starts, std::span<const IndexedCall> calls) {
  std::vector<Callers> callers(starts.size());
  for (const IndexedCall& call : calls) {
    if (call.kind != CallKind::kProgram && call.kind != CallKind::kTable) continue;
    const auto at = std::ranges::lower_bound(starts, call.target);
    if (at == starts.end() || *at != call.target) continue;
    Callers& of = callers[static_cast<size_t>(at - starts.begin())];
    ++of.callers;
    of.calls += static_cast<size_t>(call.count);
  }
  return callers;
}

void EmitNumberCell(OutputBuffer& out, int64_t number) {
  std::array<char, 24> digits;
  Emit(out, "<td class=\"n\">");
  if (number >= 0) Emit(out, std::string_view(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr));
  Emit(out, "</td>");
}

// Turns each heading of a routines table into a button that sorts the
// rows by its column (names and addresses ascending first, numbers
// descending), again the other way round; equal rows keep address order.
// The sorted column's button shows the order by an arrow.
constexpr std::string_view kSortScript =
    "<script>\n"
    "for (const table of document.querySelectorAll(\"table.routines\")) {\n"
    "  const body = table.tBodies[0], rows = Array.from(body.rows);\n"
    "  const heads = Array.from(table.tHead.rows[0].cells);\n"
    "  const key = (row, c) => {\n"
    "    const text = row.cells[c].textContent;\n"
    "    if (c === 0) return text;\n"
    "    if (c === 1) return parseInt(text.slice(1), 16);\n"
    "    return text === \"\" ? -1 : Number(text);\n"
    "  };\n"
    "  const names = heads.map(head => head.textContent);\n"
    "  let column = 1, up = true;\n"
    "  heads.forEach((head, c) => {\n"
    "    const button = document.createElement(\"button\");\n"
    "    button.type = \"button\";\n"
    "    button.textContent = names[c];\n"
    "    head.replaceChildren(button);\n"
    "    button.addEventListener(\"click\", () => {\n"
    "      up = column === c ? !up : c < 2;\n"
    "      column = c;\n"
    "      const order = rows.map((row, i) => [key(row, c), i, row]);\n"
    "      order.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0) * (up ? 1 : -1) || a[1] - b[1]);\n"
    "      for (const entry of order) body.appendChild(entry[2]);\n"
    "      heads.forEach((other, o) => {\n"
    "        other.setAttribute(\"aria-sort\", o !== c ? \"none\" : up ? \"ascending\" : \"descending\");\n"
    "        other.firstChild.textContent = names[o] + (o !== c ? \"\" : up ? \" \\u25b2\" : \" \\u25bc\");\n"
    "      });\n"
    "    });\n"
    "  });\n"
    "}\n"
    "</script>\n";

}  // namespace

void HtmlPageWriter::Page::WriteRoutines(const ListingIndex& index, std::span<const MapRange> ranges,
                                         std::span<const size_t> routines) {
  std::vector<int64_t> starts;
  starts.reserve(routines.size());
  for (const size_t i : routines) starts.push_back(knowledge_.labels[i].address);
  const std::vector<int64_t> sizes = RoutineSizes(starts, ranges);
  const std::vector<Callers> callers = CallersOf(starts, index.calls);
  Emit(out_,
       "<table class=\"routines\">\n<thead><tr><th>routine</th><th>address</th><th>bytes</th>"
       "<th>callers</th><th>calls</th></tr></thead>\n<tbody>\n");
  for (size_t r = 0; r < routines.size(); ++r) {
    const IndexedLabel& label = knowledge_.labels[routines[r]];
    Emit(out_, "<tr><td>");
    WriteLink(label.name, label.address, true);
    Emit(out_, "</td><td class=\"addr\">");
    Emit(out_, Hex("$", label.address).text());
    Emit(out_, "</td>");
    EmitNumberCell(out_, sizes[r]);
    EmitNumberCell(out_, static_cast<int64_t>(callers[r].callers));
    EmitNumberCell(out_, static_cast<int64_t>(callers[r].calls));
    Emit(out_, "</tr>\n");
  }
  Emit(out_, "</tbody>\n</table>\n");
}

void HtmlPageWriter::Page::WriteSortScript(OutputBuffer& out) { Emit(out, kSortScript); }

}  // namespace velkor
