// The views beside the listing: the index they are made from, started
// before the passes and told the labels between them, the page's start,
// and at the end the map, the graph and the page's last part.
#include <algorithm>
#include <utility>

#include "velkor/analysis/sprite_finder.hpp"
#include "velkor/output/views/call_graph.hpp"
#include "velkor/output/views/map_file.hpp"
#include "velkor/run/disassembly.hpp"

namespace velkor::driver {

namespace {

// What the page must know before its lines: the labels of the index and
// the constants of the tables, as they stand after pass 1.
PageKnowledge KnowledgeOf(const ListingIndex& index, const AddressTable& constants) {
  PageKnowledge knowledge;
  knowledge.labels = index.labels;
  for (int32_t i = 0; i < constants.size(); ++i) {
    knowledge.constantValues.push_back(static_cast<uint16_t>(constants.value(i)));
  }
  for (const MapConstant& constant : index.annotations.constants) {
    knowledge.constants.push_back({constant.name, static_cast<uint16_t>(constant.value)});
  }
  return knowledge;
}

// The map's sprite blocks and those the trace found, with their bytes
// (bytes[0] is at `first`), for the page to draw.
std::vector<PageSprite> SpritesOf(const TraceMap& map, const std::vector<IndexedBlock>& traced,
                                  const std::vector<uint8_t>& bytes, int64_t first) {
  std::vector<PageSprite> sprites;
  const auto add = [&](int64_t blockFirst, int64_t blockEnd, int width) {
    if (width == 0 || blockFirst < first) return;
    const auto from = static_cast<size_t>(blockFirst - first);
    const auto to = std::min(bytes.size(), static_cast<size_t>(blockEnd - first));
    if (from >= to) return;
    sprites.push_back({blockFirst, width, {bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                           bytes.begin() + static_cast<std::ptrdiff_t>(to)}});
  };
  for (const MapBlock& block : map.blocks()) add(block.first, block.end, block.spriteWidth);
  for (const IndexedBlock& block : traced) add(block.first, block.end, block.spriteWidth);
  std::ranges::stable_sort(sprites, {}, &PageSprite::address);
  return sprites;
}

}  // namespace

// The views' index: the entries first (the program's, then the map's);
// the data runs are kept as far as a map could give them back.
void Disassembly::StartIndex() {
  index_.programName = config_.programName;
  index_.traced = options_.trace;
  index_.firstAddress = passStart_;
  index_.endAddress = range_.endAddress;
  const bool hasBytes = model_ != nullptr ? !model_->bytes.empty() : passStart_ < range_.endAddress;
  programEntry_ = hasBytes;
  if (hasBytes) index_.entries.push_back(passStart_);
  if (config_.map != nullptr) {
    for (const MapEntry& entry : config_.map->entries) index_.entries.push_back(entry.address);
    index_.comments = config_.map->comments;
    index_.annotations = config_.map->annotations;
    const int64_t end = model_ != nullptr ? model_->map.end() : range_.endAddress;
    for (const MapName& name : config_.map->names) {
      if (IsOuterName(name, passStart_, end)) index_.outerNames.push_back(name);
    }
  }
  // The default listing's last item can reach past the range's end: a map
  // gives back only what lies in the program.
  const int64_t dataEnd =
      model_ != nullptr ? model_->map.end() : std::min(range_.endAddress, passStart_ + kTraceSpan);
  indexer_ = std::make_unique<ListingIndexer>(index_, namer_.givenNames(), dataEnd);
}

// After pass 1 the labels and who refers to them are known: the page,
// written with pass 2, links them.
void Disassembly::BetweenPasses() {
  if (model_ != nullptr && !options_.constants) WriteModelEquates();
  if (indexer_ == nullptr) return;
  if (model_ != nullptr) {
    indexer_->TakeModelLabels(model_->map);
    if (options_.trace) TakeTracedSprites();
  } else {
    indexer_->TakeDefaultLabels(symbols_);
  }
  if (page_ == nullptr) return;
  PageKnowledge knowledge = KnowledgeOf(index_, symbols_.constants());
  if (model_ != nullptr) {
    knowledge.sprites = SpritesOf(model_->map, index_.tracedSprites, model_->bytes, passStart_);
  }
  page_->Start(std::move(knowledge));
  if (HtmlPageWriter* writer = page_->writer()) tap_->SetSink(*writer);
}

// The data that the traced code draws as sprites, for the page: a map's
// sprite blocks are already drawn, and a map's other blocks say otherwise.
void Disassembly::TakeTracedSprites() {
  for (const FoundSprite& sprite : FindSprites(model_->map, config_.zshell)) {
    IndexedBlock block{sprite.first, sprite.end, BlockType::kByteData, false, {}, false, false};
    block.spriteWidth = sprite.width;
    index_.tracedSprites.push_back(std::move(block));
  }
}

void Disassembly::WriteViews(View& failed) {
  if (indexer_ == nullptr) return;
  // A file shorter than its header says can end before the first item:
  // then the program has no entry.
  if (model_ == nullptr && pc_ == passStart_ && programEntry_) index_.entries.erase(index_.entries.begin());
  indexer_->Finish(model_ != nullptr ? &model_->map : nullptr, symbols_);
  files_.IndexMade(index_);
  const auto write = [&](View view, const std::string& text) {
    failed = view;
    OutputBuffer& out = files_.CreateView(view);
    out.Put(text);
    out.Close();
    files_.ViewComplete(view);
  };
  if (config_.writeMap) {
    const bool writesBack = config_.map != nullptr && config_.map->kept.given;
    write(View::kMap, writesBack ? MapWriteBackText(index_, *config_.map) : MapFileText(index_));
  }
  if (config_.writeGraph) write(View::kGraph, CallGraphDot(index_));
  if (page_ != nullptr) {
    failed = View::kHtml;
    if (tap_->sinkError() != 0) throw OutputError(tap_->sinkError());
    page_->Finish(index_);
    files_.ViewComplete(View::kHtml);
  }
}

}  // namespace velkor::driver
