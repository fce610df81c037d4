/*
 * Turns the words of an operand, note or fields line into a record in MapAnnotations, and writes
 * such records back as map lines. ReadAnnotationLine wraps the words in a cursor and picks the
 * reader; the reader fills a local record, checks it and appends it last, so a line with an error
 * leaves the annotations as they were. A returned text is the error; nullopt means the line was
 * taken or was a repeat.
 */
#include "velkor/knowledge/map_annotations.hpp"

#include <algorithm>
#include <array>

#include "velkor/knowledge/map_words.hpp"

namespace velkor {

namespace {

// The order follows OperandBase from kCharacter on, one place lower because kExpression is 0:
// "hex" at index 3 becomes 3 + 1 = 4, kHex. BaseNamed and AnnotationLines both convert by
// position, so a change to one list needs the same change in the other.
constexpr std::array<std::string_view, 4> kBaseNames = {"char", "bin", "dec", "hex"};

std::optional<OperandBase> BaseNamed(std::string_view word) {
  for (size_t i = 0; i < kBaseNames.size(); ++i) {
    if (kBaseNames[i] == word) return static_cast<OperandBase>(i + 1);
  }
  return std::nullopt;
}

bool Printable(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

// A note's text on the statement's line: within the line's room.
constexpr size_t kMaxNoteText = 160;

// The words of a line, taken from the front.
class Words {
 public:
  explicit Words(std::span<const MapLineWord> words) : words_(words) {}
  bool AtEnd() const { return next_ >= words_.size(); }
  const MapLineWord* Take() { return AtEnd() ? nullptr : &words_[next_++]; }
  const MapLineWord* Peek() const { return AtEnd() ? nullptr : &words_[next_]; }

  // The next word as an address, or what is missing or wrong.
  std::optional<std::string> TakeAddress(const char* missing, int64_t& address) {
    // The word is used up even when it is refused; address is set only on success.
    const MapLineWord* word = Take();
    if (word == nullptr || word->quoted) return std::string(missing);
    const auto value = ReadMapValue(word->text);
    if (!value) return "bad number " + MapVisible(word->text);
    address = *value;
    return std::nullopt;
  }

 private:
  std::span<const MapLineWord> words_;
  size_t next_ = 0;
};

std::optional<std::string> ReadOperand(Words& words, const MapOrigin& origin,
                                       MapAnnotations& annotations) {
  constexpr const char* kMissing =
      "operand needs an address and an expression in double quotes (or char, bin, dec, hex)";
  MapOperand operand;
  operand.origin = origin;
  if (auto problem = words.TakeAddress(kMissing, operand.address)) return problem;
  while (const MapLineWord* word = words.Take()) {
    if (operand.items.size() == 2) return "an operand line gives at most two operands";
    MapOperandItem item;
    if (word->quoted) {
      ExpressionParse parse = ParseOperandExpression(word->text);
      if (!parse.expression) return "operand \"" + MapVisible(word->text) + "\": " + parse.error;
      item.expression = std::move(*parse.expression);
    } else if (const auto base = BaseNamed(word->text)) {
      item.base = *base;
    } else {
      return "unknown operand base " + MapVisible(word->text) + " (the bases: char, bin, dec, hex)";
    }
    operand.items.push_back(std::move(item));
  }
  if (operand.items.empty()) return std::string(kMissing);
  // Given again the same (a map read twice), a line is kept once.
  std::string key = "operand " + std::to_string(operand.address);
  for (const MapOperandItem& item : operand.items) {
    key += ' ';
    // The digit, 0 for an expression up to 4 for hex, keeps the kinds of item apart, and the NUL
    // ends the item, so that spaces inside an expression cannot pass for the start of a second
    // one.
    key += static_cast<char>('0' + static_cast<int>(item.base));
    key += item.expression.text;
    key += '\0';
  }
  // ReadBefore also records the key, so it comes after every check. The key holds the address's
  // value but not the origin: a repeat from another file is dropped and the first origin stays.
  if (annotations.ReadBefore(std::move(key))) return std::nullopt;
  annotations.operands.push_back(std::move(operand));
  return std::nullopt;
}

std::optional<std::string> ReadNote(Words& words, const MapOrigin& origin,
                                    MapAnnotations& annotations) {
  constexpr const char* kMissing = "note needs an address and a text in double quotes";
  MapNote note;
  note.origin = origin;
  if (auto problem = words.TakeAddress(kMissing, note.address)) return problem;
  const MapLineWord* text = words.Take();
  if (text == nullptr || !text->quoted) return std::string(kMissing);
  if (!Printable(text->text)) return "note text holds a character that is not printable ASCII";
  // The size is that of the text with its escapes undone; 160 characters pass, 161 do not.
  if (text->text.size() > kMaxNoteText) {
    return "note text is longer than " + std::to_string(kMaxNoteText) + " characters";
  }
  note.text = text->text;
  if (!words.AtEnd()) return "unexpected text after the note";
  if (annotations.ReadBefore("note " + std::to_string(note.address) + " " + note.text)) {
    return std::nullopt;
  }
  annotations.notes.push_back(std::move(note));
  return std::nullopt;
}

std::optional<std::string> ReadFields(Words& words, const MapOrigin& origin,
                                      MapAnnotations& annotations) {
  constexpr const char* kMissing =
      "fields needs a first address, an end address, ix or iy and the constants' names";
  MapFields fields;
  fields.origin = origin;
  if (auto problem = words.TakeAddress(kMissing, fields.first)) return problem;
  if (auto problem = words.TakeAddress(kMissing, fields.end)) return problem;
  // The end is exclusive: 0x8000 to 0x8001 covers one byte, and equal addresses would cover none.
  if (fields.end <= fields.first) return std::string("fields end before they start");
  const MapLineWord* index = words.Take();
  if (index == nullptr || index->quoted || (index->text != "ix" && index->text != "iy")) {
    return std::string(kMissing);
  }
  fields.iy = index->text == "iy";
  while (const MapLineWord* name = words.Take()) {
    if (name->quoted) return std::string(kMissing);
    // Only the form of the name is checked here, not whether a constant has it, so the const line
    // may be read later.
    if (!IsSymbol(name->text)) return "name " + MapVisible(name->text) + " is not an assembler symbol";
    fields.names.emplace_back(name->text);
  }
  if (fields.names.empty()) return std::string(kMissing);
  std::string key = "fields " + std::to_string(fields.first) + " " + std::to_string(fields.end) +
                    (fields.iy ? " iy" : " ix");
  for (const std::string& name : fields.names) key += " " + name;
  if (annotations.ReadBefore(std::move(key))) return std::nullopt;
  annotations.fields.push_back(std::move(fields));
  return std::nullopt;
}

// Puts a backslash before each quote and backslash, so that neither ends or alters the string when
// the line is read again: a"b becomes "a\"b".
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

// The pointer goes into the constants vector, so the next AddConstant may leave it dangling.
const MapConstant* MapAnnotations::Constant(std::string_view name) const {
  const auto it = constantOf_.find(name);
  return it == constantOf_.end() ? nullptr : &constants[it->second];
}

void MapAnnotations::AddConstant(MapConstant constant) {
  // Before the push, size() is the place the constant is about to get, and its name is still there
  // to copy. emplace keeps an existing entry: for a repeated name, Constant goes on finding the
  // first.
  constantOf_.emplace(constant.name, constants.size());
  constants.push_back(std::move(constant));
}

bool IsAnnotationKeyword(std::string_view word) {
  return word == "operand" || word == "note" || word == "fields";
}

std::optional<std::string> ReadAnnotationLine(std::string_view keyword,
                                              std::span<const MapLineWord> line,
                                              const MapOrigin& origin,
                                              MapAnnotations& annotations) {
  Words words(line);
  if (keyword == "operand") return ReadOperand(words, origin, annotations);
  if (keyword == "note") return ReadNote(words, origin, annotations);
  // Every other keyword lands here, so the caller has to ask IsAnnotationKeyword first.
  return ReadFields(words, origin, annotations);
}

std::string AnnotationLines(const MapAnnotations& annotations) {
  std::string text;
  // Lines are grouped by kind, not in the order read. Without annotations the text stays empty,
  // and WrittenBack then adds no section.
  for (const MapConstant& constant : annotations.constants) {
    text += constant.name + ": const " + MapAddressText(constant.value) + "\n";
  }
  for (const MapFields& fields : annotations.fields) {
    text += "fields " + MapAddressText(fields.first) + " " + MapAddressText(fields.end) +
            (fields.iy ? " iy" : " ix");
    for (const std::string& name : fields.names) text += " " + name;
    text += "\n";
  }
  for (const MapOperand& operand : annotations.operands) {
    text += "operand " + MapAddressText(operand.address);
    for (const MapOperandItem& item : operand.items) {
      text += " ";
      if (item.base == OperandBase::kExpression) {
        text += Quoted(item.expression.text);
      } else {
        text += kBaseNames[static_cast<size_t>(item.base) - 1];
      }
    }
    text += "\n";
  }
  for (const MapNote& note : annotations.notes) {
    text += "note " + MapAddressText(note.address) + " " + Quoted(note.text) + "\n";
  }
  return text;
}

}  // namespace velkor
