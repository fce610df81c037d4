// What the user told the map, on the page: the constants link to their
// entries in the index, where they stand with their values, and the index
// lists the map's fields and notes, linked to their lines. A constant's
// id is "c-NAME": no label holds a "-", so no label's anchor is one.
#include <charconv>
#include <set>

#include "velkor/output/views/page.hpp"
#include "velkor/output/views/page_tokens.hpp"

namespace velkor {

using namespace html;

namespace {

// Writes a value twice, in hex and then in decimal inside the "addr" span. A uint16_t has at most
// five decimal digits, so the eight chars hold it and to_chars cannot run out of room.
void EmitValue(OutputBuffer& out, uint16_t value) {
  std::array<char, 8> digits;
  Emit(out, Hex("$", value).text());
  Emit(out, " <span class=\"addr\">");
  Emit(out, std::string_view(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr));
  Emit(out, "</span>");
}

}  // namespace

// The name goes out unescaped, in the href as well as in the text, so it must hold no markup
// characters. The link leads somewhere only if WriteConstants lists the same name.
void HtmlPageWriter::Page::WriteConstant(std::string_view name, uint16_t value) {
  Emit(out_, "<a class=\"n\" href=\"#c-");
  Emit(out_, name);
  Emit(out_, "\" title=\"");
  Emit(out_, Hex("$", value).text());
  Emit(out_, "\">");
  Emit(out_, name);
  Emit(out_, "</a>");
}

void HtmlPageWriter::Page::WriteNumberedConstant(std::string_view name, uint32_t number) {
  // A number past the table has no value to show and would get no index entry, so its name stays
  // plain text.
  if (number >= knowledge_.constantValues.size()) return Emit(out_, name);
  // The flags stay empty until the first numbered constant is linked, then take the table's full
  // size at once. The check above keeps the number below that size.
  if (numberedLinked_.size() <= number) numberedLinked_.resize(knowledge_.constantValues.size(), false);
  // WriteConstants lists just the numbered constants flagged here, so the flag has to be set
  // before the index is written or the link has no target.
  numberedLinked_[number] = true;
  WriteConstant(name, knowledge_.constantValues[number]);
}

// Runs after the listing's text, once the flags of the linked numbered constants are complete. The
// map's constants come first, then the flagged ones by number.
void HtmlPageWriter::Page::WriteConstants() {
  std::set<std::string, std::less<>> listed;
  const auto entry = [&](std::string_view name, uint16_t value) {
    // Two entries of one name would give the page two equal ids. The first one stays, so a map
    // constant named "Const3" wins over the numbered constant 3.
    if (!listed.emplace(name).second) return;
    Emit(out_, "<li id=\"c-");
    Emit(out_, name);
    Emit(out_, "\">");
    Emit(out_, name);
    Emit(out_, " = ");
    EmitValue(out_, value);
    Emit(out_, "</li>\n");
  };
  // Without a map constant or a linked numbered one, not even the heading is written.
  const bool any = !knowledge_.constants.empty() || std::ranges::find(numberedLinked_, true) != numberedLinked_.end();
  if (!any) return;
  Emit(out_, "<h3>Constants</h3>\n<ul class=\"index\">\n");
  for (const PageConstant& constant : knowledge_.constants) entry(constant.name, constant.value);
  for (size_t n = 0; n < numberedLinked_.size() && n < knowledge_.constantValues.size(); ++n) {
    if (numberedLinked_[n]) entry("Const" + std::to_string(n), knowledge_.constantValues[n]);
  }
  Emit(out_, "</ul>\n");
}

void HtmlPageWriter::Page::WriteFields(const ListingIndex& index) {
  if (index.annotations.fields.empty()) return;
  Emit(out_, "<h3>Fields</h3>\n<ul class=\"notes\">\n");
  for (const MapFields& fields : index.annotations.fields) {
    Emit(out_, "<li>");
    // AnchorIn gives the first anchored address inside the range, else the nearest one before it,
    // and -1 if there is neither; the range then stands without a link.
    const int64_t anchor = AnchorIn(fields.first, fields.end);
    if (anchor >= 0) {
      Emit(out_, "<a href=\"#");
      PutItemId(anchor);
      Emit(out_, "\">");
    }
    Emit(out_, Hex("$", fields.first).text());
    Emit(out_, "-");
    // The end is one past the last byte: a range from 100 with end 104 is shown as 100 to 103,
    // both in hex.
    Emit(out_, Hex("$", fields.end - 1).text());
    if (anchor >= 0) Emit(out_, "</a>");
    Emit(out_, fields.iy ? " IY: " : " IX: ");
    WriteFieldNames(fields.names);
    Emit(out_, "</li>\n");
  }
  Emit(out_, "</ul>\n");
}

// The fields by their displacements, each with it: "xpos +0, ypos +1".
void HtmlPageWriter::Page::WriteFieldNames(std::span<const std::string> names) {
  std::vector<std::pair<int64_t, std::string_view>> fields;  // a name that is no constant: -1
  for (const std::string& name : names) {
    const auto constant = std::ranges::find(knowledge_.constants, name, &PageConstant::name);
    fields.emplace_back(constant == knowledge_.constants.end() ? -1 : constant->value, name);
  }
  // As an unsigned number -1 becomes the largest value, so names without a constant sort last:
  // displacements 1, -1, 0 come out as 0, 1, -1. The stable sort keeps the given order among
  // equals.
  std::ranges::stable_sort(fields, {}, [](const auto& field) { return static_cast<uint64_t>(field.first); });
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) Emit(out_, ", ");
    const auto [value, name] = fields[i];
    if (value < 0) {
      // A name that is no constant has no entry to link to and no displacement to show, so it is
      // written alone.
      PutEscapedName(out_, name);
      continue;
    }
    WriteConstant(name, static_cast<uint16_t>(value));
    Emit(out_, " +");
    std::array<char, 8> digits;
    Emit(out_, std::string_view(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr));
  }
}

void HtmlPageWriter::Page::WriteNotes(const ListingIndex& index) {
  if (index.annotations.notes.empty()) return;
  // Pointers are sorted because the index is const; the stable sort keeps notes at one address in
  // the order they were given.
  std::vector<const MapNote*> notes;
  for (const MapNote& note : index.annotations.notes) notes.push_back(&note);
  std::ranges::stable_sort(notes, {}, &MapNote::address);
  Emit(out_, "<h3>Notes</h3>\n<ul class=\"notes\">\n");
  for (const MapNote* note : notes) {
    Emit(out_, "<li>");
    // A note is linked only if its own address has an anchor; unlike a field range it does not
    // fall back to an earlier line.
    const bool linked = Anchored(note->address);
    if (linked) {
      Emit(out_, "<a href=\"#");
      PutItemId(note->address);
      Emit(out_, "\">");
    }
    PutEscapedName(out_, ReferrerText(note->address));
    if (linked) Emit(out_, "</a>");
    Emit(out_, " <span class=\"addr\">");
    Emit(out_, Hex("$", note->address).text());
    Emit(out_, "</span> <span class=\"c\">; ");
    PutEscapedName(out_, note->text);
    Emit(out_, "</span></li>\n");
  }
  Emit(out_, "</ul>\n");
}

}  // namespace velkor
