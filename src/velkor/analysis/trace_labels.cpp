#include "velkor/analysis/trace_labels.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velkor/analysis/settings.hpp"

namespace velkor {

namespace {

TraceLabel& LabelFor(TraceState& state, int64_t address) {
  TraceMapParts& parts = state.parts;
  int32_t& slot = parts.labelOf[state.At(address)];
  if (slot == 0) {
    TraceLabel label;
    label.address = address;
    label.code = state.Kind(address) == ByteKind::kCodeStart;
    parts.labels.push_back(label);
    slot = static_cast<int32_t>(parts.labels.size());
  }
  return parts.labels[static_cast<size_t>(slot - 1)];
}

bool Labelable(const TraceState& state, int64_t address) {
  return state.Inside(address) && state.Kind(address) != ByteKind::kCodeContinuation;
}

// A data reference to the zero that ends a string (of kMinStringBefore
// printable bytes or more), with data other than a zero behind it, is one
// to the data behind less one (Letters-1, for letters counted from 1): the
// label stands there, not inside the string.
bool NextToString(const TraceState& state, int64_t target) {
  const auto data = [&](int64_t a) { return state.Inside(a) && state.Kind(a) == ByteKind::kData; };
  const auto byte = [&](int64_t a) { return state.bytes[state.At(a)]; };
  if (!data(target) || !data(target + 1) || byte(target) != 0 || byte(target + 1) == 0) return false;
  for (int64_t a = target - kMinStringBefore; a < target; ++a) {
    if (!data(a) || byte(a) < 32 || byte(a) > 126) return false;
  }
  return true;
}

// The addresses that the map names (its names and its blocks' labels), sorted.
std::vector<int64_t> NamedAddresses(const ProgramMap* map) {
  std::vector<int64_t> addresses;
  if (map == nullptr) return addresses;
  for (const MapName& name : map->names) addresses.push_back(name.address);
  for (const MapBlock& block : map->blocks) {
    for (const BlockLabel& label : BlockLabels(block)) addresses.push_back(label.address);
  }
  std::sort(addresses.begin(), addresses.end());
  return addresses;
}

// What the map names decides first: a reference to a byte that it names
// is one to that byte, even at the zero that ends a string.
void LabelDataReference(TraceState& state, const std::vector<int64_t>& named, const Reference& r) {
  if (!Labelable(state, r.target)) return;
  const bool movesOn =
      NextToString(state, r.target) && !std::binary_search(named.begin(), named.end(), r.target);
  const int64_t target = movesOn ? r.target + 1 : r.target;
  LabelFor(state, target).referrers.push_back(r.from);
  state.parts.wordLabels.emplace_back(r.from, target);
}

void LabelReferences(TraceState& state, const TraceFindings& found) {
  for (const Reference& r : state.codeReferences) {
    if (state.Inside(r.target) && state.Kind(r.target) == ByteKind::kCodeStart) {
      LabelFor(state, r.target).referrers.push_back(r.from);
    }
  }
  const std::vector<int64_t> named = NamedAddresses(state.settings.map);
  for (const Reference& r : found.relative.references) LabelDataReference(state, named, r);
  for (const Reference& r : found.tables.imageReferences) LabelDataReference(state, named, r);
  for (const Reference& r : found.tables.entries) {
    if (Labelable(state, r.target)) LabelFor(state, r.target).referrers.push_back(r.from);
  }
}

void LabelShapes(TraceState& state, const TraceFindings& found) {
  for (const std::span<const ShapeAt> shapes : {std::span(found.relative.shapes), std::span(found.tables.tables)}) {
    for (const auto& [address, shape] : shapes) {
      if (!Labelable(state, address)) continue;
      TraceLabel& label = LabelFor(state, address);
      if (!label.code) label.shape = shape;
    }
  }
}

// ---- tables of offsets that the trace found no use of ----

// The kinds and bytes of the program, read straight: the search for
// tables of offsets looks at every data byte.
struct ProgramView {
  explicit ProgramView(const TraceState& state)
      : kinds(state.parts.kinds.data()), bytes(state.bytes.data()), base(state.settings.base),
        end(state.End()) {}
  ByteKind Kind(int64_t address) const { return kinds[address - base]; }
  bool Inside(int64_t address) const { return address >= base && address < end; }
  int64_t WordAt(int64_t address) const {
    return bytes[address - base] | bytes[address - base + 1] << 8;
  }

  const ByteKind* kinds;
  const uint8_t* bytes;
  int64_t base;
  int64_t end;
};

int OffsetRun(const ProgramView& program, int64_t table) {
  int entries = 0;
  int64_t previous = -1;
  for (int64_t a = table; a + 1 < program.end; a += 2, ++entries) {
    if (program.Kind(a) != ByteKind::kData || program.Kind(a + 1) != ByteKind::kData) break;
    const int64_t target = program.WordAt(a);
    if (!program.Inside(target) || target <= previous || (target >= table && target < a + 2) ||
        program.Kind(target) == ByteKind::kCodeContinuation) {
      break;
    }
    previous = target;
  }
  return entries;
}

// Runs of at least kMinOffsetTable words in data, each a larger offset
// into the program than the one before, and none into an instruction or
// into the run: tables of offsets (of strings, mostly). Their targets get
// labels.
void LabelOffsetTables(TraceState& state) {
  const ProgramView program(state);
  int64_t address = program.base;
  while (address + 1 < program.end) {
    if (program.Kind(address) == ByteKind::kCodeStart) {
      address += state.ClaimedAt(address).length;  // no table starts in code
      continue;
    }
    const int entries = OffsetRun(program, address);
    if (entries < kMinOffsetTable) {
      ++address;
      continue;
    }
    for (int i = 0; i < entries; ++i) LabelFor(state, program.WordAt(address + 2 * i));
    address += 2 * entries;
  }
}

// ---- what the map adds ----

void MapError(TraceState& state, const MapOrigin& origin, const std::string& message) {
  if (!state.parts.mapError) state.parts.mapError = Where(origin) + message;
}

void Misplaced(TraceState& state, const MapOrigin& origin, int64_t address) {
  int64_t start = address;
  while (start > state.settings.base && state.Kind(start) == ByteKind::kCodeContinuation) --start;
  MapError(state, origin,
           MapAddressText(address) + " lies inside the instruction at " + MapAddressText(start));
}

// The words of a pointers block that point into the program name their
// targets; the words, not being in a routine, stay out of the targets'
// "from" comments. The words run from the block's start and from the end
// of each block nested in it, as the listing writes them.
void LabelPointers(TraceState& state, const MapBlock& block, int32_t region) {
  if (!state.settings.labelsAreAddresses) return;
  const int64_t end = std::min(block.end, state.End());
  for (int64_t a = std::max(block.first, state.settings.base); a + 1 < end;) {
    if (state.Region(a) != region || state.Region(a + 1) != region) {
      ++a;
      continue;
    }
    const int64_t target = state.WordAt(a);
    if (Labelable(state, target)) {
      LabelFor(state, target);
      state.parts.tableReferrers.emplace_back(target, a);
    }
    a += 2;
  }
}

// The names given so far, each with its address: a name is looked up in
// it, not among the label's names, which one address may have by the million.
using GivenSoFar = std::set<std::pair<int64_t, std::string_view>>;

// A name at an address without a label makes one, which takes no number
// of its own: giving a name renumbers no other label. A name inside an
// instruction (z80dasm's symbol files have them, of operands and of code
// it decoded otherwise) is kept as one that an equate defines. The first
// name given to an address is the label's, the others are more names of
// it; a name it has already (a symbol file and a block file both give it)
// is taken once.
void GiveName(TraceState& state, GivenSoFar& given, int64_t address, std::string_view name) {
  if (!state.Inside(address) || !given.emplace(address, name).second) return;
  const bool made = state.parts.labelOf[state.At(address)] == 0;
  TraceLabel& label = LabelFor(state, address);
  if (made) label.index = TraceLabel::kNoIndex;
  if (state.Kind(address) == ByteKind::kCodeContinuation) {
    label.code = true;
    label.insideInstruction = true;
  }
  std::vector<std::string>& names = state.parts.givenNames;
  const auto index = static_cast<int32_t>(names.size());
  if (label.given == TraceLabel::kNoGivenName) {
    label.given = index;
  } else {
    label.moreGiven.push_back(index);
  }
  names.emplace_back(name);
}

// A name of the map's: an equ line's or a block's label.
struct MapLabel {
  size_t sequence;
  int64_t address;
  std::string name;
};

// The map's names and its blocks' labels, in the order read.
std::vector<MapLabel> MapLabels(const ProgramMap& map) {
  std::vector<MapLabel> labels;
  for (const MapName& name : map.names) {
    labels.push_back({name.sequence, name.address, name.name});
  }
  for (const MapBlock& block : map.blocks) {
    for (BlockLabel& label : BlockLabels(block)) {
      labels.push_back({block.sequence, label.address, std::move(label.name)});
    }
  }
  std::stable_sort(labels.begin(), labels.end(),
                   [](const MapLabel& a, const MapLabel& b) { return a.sequence < b.sequence; });
  return labels;
}

void LabelFromMap(TraceState& state, const ProgramMap& map) {
  for (const MapEntry& entry : map.entries) {
    if (!state.Inside(entry.address)) continue;
    if (state.Kind(entry.address) == ByteKind::kCodeContinuation) {
      Misplaced(state, entry.origin, entry.address);
      continue;
    }
    LabelFor(state, entry.address).entry = true;
  }
  const std::vector<MapBlock>& blocks = state.parts.blocks;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].type == BlockType::kPointers) {
      LabelPointers(state, blocks[i], static_cast<int32_t>(i + 1));
    }
  }
  const std::vector<MapLabel> labels = MapLabels(map);
  GivenSoFar given;
  for (const MapLabel& label : labels) GiveName(state, given, label.address, label.name);
}

// "Label12" -> {code, 12}, "Data3" -> {data, 3}, as the listing numbers them.
std::optional<std::pair<bool, int32_t>> GeneratedName(std::string_view name) {
  bool code = true;
  if (name.starts_with("Label")) {
    name.remove_prefix(5);
  } else if (name.starts_with("Data")) {
    name.remove_prefix(4);
    code = false;
  } else {
    return std::nullopt;
  }
  if (name.empty() || name.size() > 6 || (name.size() > 1 && name[0] == '0')) return std::nullopt;
  int32_t number = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return std::pair{code, number};
}

// ---- numbering ----

template <class Pairs>
void SortUnique(Pairs& pairs) {
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
}

// The numbers of LabelN (code) and DataN (data) that the map gives as
// names, sorted: the listing's own numbering passes them by.
std::array<std::vector<int32_t>, 2> GivenNumbers(const TraceMapParts& parts) {
  std::array<std::vector<int32_t>, 2> taken;
  const auto note = [&](int32_t given) {
    if (const auto generated = GeneratedName(parts.givenNames[static_cast<size_t>(given)])) {
      taken[generated->first ? 1 : 0].push_back(generated->second);
    }
  };
  for (const TraceLabel& label : parts.labels) {
    if (label.given == TraceLabel::kNoGivenName) continue;
    note(label.given);
    for (const int32_t more : label.moreGiven) note(more);
  }
  for (auto& numbers : taken) SortUnique(numbers);
  return taken;
}

// The next number of a kind that no given name holds.
int32_t NextFree(int32_t& next, const std::vector<int32_t>& taken) {
  while (std::binary_search(taken.begin(), taken.end(), next)) ++next;
  return next++;
}

// Labels in address order, numbered by kind; a map that names labels as
// the listing would (a map written from a default listing) keeps them.
void Number(TraceState& state) {
  TraceMapParts& parts = state.parts;
  std::sort(parts.labels.begin(), parts.labels.end(),
            [](const TraceLabel& a, const TraceLabel& b) { return a.address < b.address; });
  const auto taken = GivenNumbers(parts);
  int32_t code = 0;
  int32_t data = 0;
  for (size_t i = 0; i < parts.labels.size(); ++i) {
    TraceLabel& label = parts.labels[i];
    if (label.index != TraceLabel::kNoIndex) {
      label.index = label.code ? NextFree(code, taken[1]) : NextFree(data, taken[0]);
    }
    SortUnique(label.referrers);
    parts.labelOf[state.At(label.address)] = static_cast<int32_t>(i + 1);
  }
  std::sort(parts.wordLabels.begin(), parts.wordLabels.end());
  std::sort(parts.tableReferrers.begin(), parts.tableReferrers.end());
  SortUnique(parts.tableJumps);
}

}  // namespace

void MakeLabels(TraceState& state, const TraceFindings& found) {
  LabelFor(state, state.settings.base).entry = true;
  LabelReferences(state, found);
  LabelShapes(state, found);
  for (const int64_t address : found.unreached) LabelFor(state, address).unreached = true;
  for (const int64_t address : found.tables.handlers) {
    if (state.Inside(address) && state.Kind(address) == ByteKind::kCodeStart) {
      LabelFor(state, address).handler = true;
    }
  }
  LabelOffsetTables(state);
  if (state.settings.map != nullptr) LabelFromMap(state, *state.settings.map);
  Number(state);
}

}  // namespace velkor
