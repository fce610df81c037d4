// The model pass: the items of the program's model (its instructions and
// its stretches of data, then the bytes behind it as rows of data), with
// the map's comments and names; and the making of the model itself.
#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "velkor/core/address.hpp"
#include "velkor/output/renderer.hpp"
#include "velkor/run/disassembly.hpp"

namespace velkor::driver {

// The model's items: its instructions and its stretches of data, then
// (in pass 2) the bytes behind the model as rows of data, in the listing
// stream of the writer (and the listing indexer, for the views).
PassEnd Disassembly::RunModelPass(int pass) {
  nextComment_ = descriptionComments_;  // those before the description are written
  input_.Seek(range_.startOffset + static_cast<int64_t>(model_->bytes.size()), SeekFrom::kStart);
  if (pass == 1) {
    ListingStream<> none;  // pass 1 writes no line
    return ModelPass<false>(none);
  }
  if (indexer_ != nullptr) {
    ListingStream<ListingIndexer, ListingWriter> lines(*indexer_, listing_);
    return ModelPass<true>(lines);
  }
  ListingStream<ListingWriter> lines(listing_);
  return ModelPass<true>(lines);
}

template <bool kWriting, class Stream>
PassEnd Disassembly::ModelPass(Stream& lines) {
  const Model& model = *model_;
  const int64_t end = kWriting ? range_.endAddress : model.map.end();
  uint32_t item = 0;
  ItemEnd state = ItemEnd::kNext;
  while (state == ItemEnd::kNext && pc_ < end) {
    state = Item(item++, [&] {
      if (pc_ >= model.map.end()) return RowBeyondModel(pc_, lines);
      return ModelItem<kWriting>(pc_, lines);
    });
    if (pc_ >= end && state == ItemEnd::kNext) state = ItemEnd::kPassDone;
  }
  console_.PassEnded(item != 0 ? LastItemProgress() : Snapshot(), item != 0);
  return state == ItemEnd::kStop ? PassEnd::kStopped : PassEnd::kRangeDone;
}

// An instruction of the model, with the map's comments and names before
// it, or a stretch of data.
template <bool kWriting, class Stream>
[[gnu::always_inline]] inline int64_t Disassembly::ModelItem(int64_t address, Stream& lines) {
  const Model& model = *model_;
  if (model.map.KindAt(address) != ByteKind::kCodeStart) return ModelData<kWriting>(address, lines);
  const Instruction& instruction = model.map.InstructionAt(address);
  if constexpr (kWriting) {
    WriteCommentsAndLabel(model.map.LabelAt(address), address + instruction.length, lines);
    if (model.namesInside) WriteNamesInside(instruction, lines);
  } else if (indexer_ == nullptr && !namer_.ModelNamingNotes(instruction)) {
    return address + instruction.length;  // pass 1 only fills the tables
  }
  const OperandNames names = namer_.Name(instruction);
  if constexpr (kWriting) {
    // The map's note and bit text go to the writer's next statement line.
    if (const StatementNote* note = model.knowledge.NoteAt(address)) listing_.SetNote(note->text);
    if (const GivenOperandTexts* given = model.knowledge.OperandTextsAt(address)) {
      listing_.SetBitText(given->bit);
    }
    lines.Statement(instruction, names);
  } else if (indexer_ != nullptr) {
    indexer_->NoteReferences(instruction, names);
  }
  return address + instruction.length;
}

// A stretch of data, statement by statement, in the shapes the analysis
// gives it.
template <bool kWriting, class Stream>
[[gnu::always_inline]] inline int64_t Disassembly::ModelData(int64_t address, Stream& lines) {
  const Model& model = *model_;
  const DataStretch stretch = model.shapes->StretchAt(address);
  if constexpr (!kWriting) return stretch.end;
  model.shapes->Statements(stretch, statements_);
  const StatementKnowledge& knowledge = model.knowledge;
  if (knowledge.BreaksInside(stretch.address, stretch.end)) SplitDataRows(knowledge, statements_);
  for (const DataStatement& statement : statements_) {
    const auto length = static_cast<int64_t>(statement.length);
    WriteCommentsAndLabel(model.shapes->LabelAt(statement.address), statement.address + length, lines);
    if (const TraceLabel* inside = model.shapes->LabelInside(statement)) WriteEquates(*inside, 1, lines);
    const std::span<const uint8_t> bytes = model.shapes->BytesOf(statement);
    // An item's text where the statement is that item (a note inside a word splits it).
    const DataItemText* given = knowledge.dataItems.empty() ? nullptr : knowledge.DataItemAt(statement.address);
    if (given != nullptr && given->length != statement.length) given = nullptr;
    const std::string word =
        statement.form != DataForm::kWord ? std::string()
        : given != nullptr                ? given->text
        : statement.wordLabel != nullptr
            ? model.texts->Text(*statement.wordLabel)
            : HexText(static_cast<uint16_t>(bytes[0] | bytes[1] << 8), true);
    if (const StatementNote* note = knowledge.NoteAt(statement.address)) listing_.SetNote(note->text);
    const std::string text = given != nullptr && statement.form != DataForm::kWord
                                 ? DataStatementText(given->length == 2 ? ".dw" : ".db", given->text)
                                 : DataStatementText(statement.form, bytes, word, statement.textLength);
    lines.Data({statement.address, bytes, text, statement.type, stretch.block != nullptr});
  }
  return stretch.end;
}

// The bytes behind the 64 KiB the model covers, as rows of data.
template <class Stream>
int64_t Disassembly::RowBeyondModel(int64_t address, Stream& lines) {
  uint8_t row[kMaxDataRow];
  size_t n = 0;
  while (n < kMaxDataRow && address + static_cast<int64_t>(n) < range_.endAddress &&
         input_.Read(&row[n], 1) == 1) {
    ++n;
  }
  if (n == 0) return range_.endAddress;
  const std::span<const uint8_t> bytes(row, n);
  const std::string text = DataStatementText(".db", HexByteItems(bytes));
  lines.Data({address, bytes, text, BlockType::kByteData, false});
  return address + static_cast<int64_t>(n);
}

// The bytes of the first 64 KiB of addresses are read into memory and
// traced (or, without --trace, decoded one instruction after the other).
std::optional<PassesEnd> Disassembly::BuildModel() {
  input_.Seek(range_.startOffset, SeekFrom::kStart);
  auto model = std::make_unique<Model>();
  std::vector<uint8_t>& bytes = model->bytes;
  const int64_t wanted = std::min(RoomBefore(range_.endAddress, passStart_), kTraceSpan);
  bytes.reserve(static_cast<size_t>(std::max<int64_t>(wanted, 0)));
  // A window of the input at a time, as far as it holds the bytes wanted.
  while (static_cast<int64_t>(bytes.size()) < wanted && input_.HasByte()) {
    const std::span<const uint8_t> window = input_.WindowAhead();
    const size_t n = std::min(window.size(), static_cast<size_t>(wanted) - bytes.size());
    bytes.insert(bytes.end(), window.begin(), window.begin() + static_cast<std::ptrdiff_t>(n));
    input_.Skip(n);
  }
  // The map's addresses must be among the bytes the model covers; those
  // behind it are rows of data that no name or block can reach.
  if (config_.map != nullptr) {
    const int64_t modelEnd = passStart_ + static_cast<int64_t>(bytes.size());
    const int64_t descriptionStart = options_.skipDescription ? passStart_ : range_.firstAddress;
    if (const auto error = CheckMapAddresses(*config_.map, passStart_, modelEnd, descriptionStart)) {
      mapError_ = error->message;
      return PassesEnd::kMapMisfit;
    }
  }
  model->map = TraceProgram(bytes, ModelSettings());
  if (model->map.mapError()) {
    mapError_ = *model->map.mapError();
    return PassesEnd::kMapMisfit;
  }
  model->labels = std::make_unique<TracedLabels>(model->map);
  model->shapes = std::make_unique<DataShapes>(model->map, bytes, range_.loadAddresses);
  model->texts = std::make_unique<LabelTexts>(model->map, &NameText);
  for (const TraceLabel& label : model->map.labels()) {
    model->namesInside = model->namesInside || label.insideInstruction;
  }
  if (config_.map != nullptr) {
    for (const MapComment& comment : config_.map->comments) model->comments.push_back(&comment);
    std::stable_sort(model->comments.begin(), model->comments.end(),
                     [](const MapComment* a, const MapComment* b) { return a->address < b->address; });
  }
  if (config_.map != nullptr) {
    if (auto error = PrepareStatementKnowledge(*config_.map, model->map, *model->shapes, bytes,
                                               model->knowledge)) {
      mapError_ = *error;
      return PassesEnd::kMapMisfit;
    }
  }
  if (options_.trace) model->roles = FindOperandRoles(model->map, bytes, config_.zshell);
  TakeOuterNames(*model);
  model_ = std::move(model);
  return std::nullopt;
}

// The map's names and blocks outside the bytes the model covers name what
// the program refers to there, in every use; of several at one address,
// the first read comes first: it names the operands. A name in the
// description names a byte of the program file, never a value: it stands
// before the description instead.
void Disassembly::TakeOuterNames(Model& model) const {
  if (config_.map == nullptr) return;
  const int64_t end = model.map.end();
  std::vector<std::pair<size_t, OuterName>> outer;  // with the place read
  for (const MapName& name : config_.map->names) {
    if (!IsOuterName(name, passStart_, end) || InDescription(name.address)) continue;
    outer.push_back({name.sequence, {name.name, static_cast<uint16_t>(name.address),
                                     static_cast<uint16_t>(std::max<int64_t>(name.size, 1))}});
  }
  for (const MapBlock& block : config_.map->blocks) {
    if (!block.labeled || !IsOuterBlock(block, passStart_, end) || InDescription(block.first)) {
      continue;
    }
    outer.push_back({block.sequence, {block.name, static_cast<uint16_t>(block.first),
                                      static_cast<uint16_t>(block.end - block.first)}});
  }
  std::sort(outer.begin(), outer.end(), [](const auto& a, const auto& b) {
    return a.second.address != b.second.address ? a.second.address < b.second.address
                                                : a.first < b.first;
  });
  for (auto& [sequence, name] : outer) model.outerNames.push_back(std::move(name));
}

bool Disassembly::InDescription(int64_t address) const {
  return !options_.skipDescription && address >= range_.firstAddress && address < passStart_;
}

// The map's comments and names for the description's bytes known so far
// (from its first byte up to `known`), before its line: the comments as
// lines, a name at its first byte as a label line, one further in as an
// equate ("Name = $+3"). A comment further in than that (a description of
// many KiB) stands before the first statement.
void Disassembly::WriteDescriptionNotes(int64_t known) {
  if (config_.map == nullptr) return;
  const int64_t first = range_.firstAddress;
  const auto inside = [&](int64_t address) { return address >= first && address < known; };
  std::vector<const MapComment*> comments;
  for (const MapComment& comment : config_.map->comments) {
    if (inside(comment.address)) comments.push_back(&comment);
  }
  std::stable_sort(comments.begin(), comments.end(),
                   [](const MapComment* a, const MapComment* b) { return a->address < b->address; });
  for (const MapComment* comment : comments) listing_.WriteCommentLine(comment->text);
  descriptionComments_ = comments.size();
  // The names and the blocks' labels there, in the order read.
  std::vector<std::pair<size_t, BlockLabel>> names;
  for (const MapName& name : config_.map->names) {
    if (inside(name.address)) names.push_back({name.sequence, {name.name, name.address}});
  }
  for (const MapBlock& block : config_.map->blocks) {
    for (BlockLabel& label : BlockLabels(block)) {
      if (inside(label.address)) names.push_back({block.sequence, std::move(label)});
    }
  }
  std::stable_sort(names.begin(), names.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [sequence, name] : names) {
    if (name.address == first) listing_.WriteNamedLabelLine(first, false, name.name, {}, false);
  }
  for (const auto& [sequence, name] : names) {
    if (name.address == first) continue;
    listing_.WriteEquateLine(name.address, name.name, static_cast<unsigned>(name.address - first));
  }
}

// The trace, or the linear model with the forms of the default listing
// (all forms with --all-instructions); the map's names and blocks in both.
TraceSettings Disassembly::ModelSettings() const {
  TraceSettings settings;
  settings.base = passStart_;
  settings.zshell = config_.zshell;
  settings.linear = !options_.trace;
  if (settings.linear && !options_.allInstructions) settings.set = InstructionSet::kDefaultTable;
  settings.map = config_.map;
  settings.labelsAreAddresses = range_.loadAddresses;
  return settings;
}

// The map's names for bytes inside the instruction, as equates from its
// address: "Name = $+2".
template <class Stream>
void Disassembly::WriteNamesInside(const Instruction& instruction, Stream& lines) {
  for (unsigned offset = 1; offset < instruction.length; ++offset) {
    const TraceLabel* label = model_->map.LabelAt(instruction.address + offset);
    if (label != nullptr) WriteEquates(*label, offset, lines);
  }
}

// The label's names, each by an equate from the address of the statement
// that it lies inside.
template <class Stream>
void Disassembly::WriteEquates(const TraceLabel& label, unsigned offset, Stream& lines) {
  lines.Equate({label.address, model_->texts->Text(label), offset});
  for (const int32_t more : label.moreGiven) {
    lines.Equate({label.address, model_->map.givenNames()[static_cast<size_t>(more)], offset});
  }
}

// The map's comments on the statement that ends at `end`, then its label
// line: in the layouts that part routines by a blank line, the comments go
// after it, so that they stand with the label they describe.
template <class Stream>
void Disassembly::WriteCommentsAndLabelLines(const TraceLabel* label, int64_t end, Stream& lines) {
  const std::vector<const MapComment*>& comments = model_->comments;
  const bool any = nextComment_ < comments.size() && comments[nextComment_]->address < end;
  if (label != nullptr && any) lines.Separator(label->address);
  while (nextComment_ < comments.size() && comments[nextComment_]->address < end) {
    lines.Comment(comments[nextComment_++]->text);
  }
  if (label == nullptr) return;
  const OperandName name = TracedLabels::NameOf(label);
  const std::string text = model_->texts->Text(*label);
  const std::string comment = model_->texts->Comment(*label);
  lines.Label({label->address, label->code, name, text, comment, !any});
  // The map's other names for the address, each a label line of its own.
  for (const int32_t more : label->moreGiven) {
    lines.Label({label->address, label->code, {NameKind::kGiven, more},
                 model_->map.givenNames()[static_cast<size_t>(more)], {}, false});
  }
}

// Without an include file the listing defines the names that the model
// gives outside the program itself, ahead of the first statement. Pass 1
// named the operands as pass 2 will.
void Disassembly::WriteModelEquates() {
  for (const Equate& equate : namer_.ModelEquates()) {
    listing_.WriteValueEquateLine(equate.name, equate.value);
  }
}

}  // namespace velkor::driver
