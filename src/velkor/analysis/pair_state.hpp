// What a register pair, or a word on the stack, holds as the search for
// program-relative data follows it: the program's address, an offset into
// the program, the program's address plus an offset (a pointer), or an
// offset plus an unknown index (a table's start). Where paths join, the
// offsets of each are kept; paths that bring different kinds conflict.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "velkor/analysis/settings.hpp"

namespace velkor {

// An offset that a pair may hold and the LD rr,n that loaded it, as its
// distance from the first byte traced: small, so that the pairs are cheap
// to copy at every branch.
struct Offset {
  uint16_t value = 0;
  uint16_t loadedAt = 0;
};

struct PairState {
  enum Kind : uint8_t {
    kUnknown,
    kProgramAddress,
    kConstant,
    kPointer,
    kIndexed,
    // Paths joined with different kinds, or more offsets than are kept:
    // only a join point holds it; the code behind knows nothing (Settle).
    kConflict,
  } kind = kUnknown;
  uint8_t count = 0;
  std::array<Offset, kMaxJoinedOffsets> offsets{};

  // Holds the one offset.
  void Hold(Kind held, Offset offset) {
    kind = held;
    count = 1;
    offsets[0] = offset;
  }
  static PairState Like(Kind kind, const PairState& offsets) {
    PairState state = offsets;
    state.kind = kind;
    return state;
  }
  std::span<const Offset> Offsets() const { return {offsets.data(), count}; }
  // Holds nothing known; the offsets past count are never read.
  void Forget() {
    kind = kUnknown;
    count = 0;
  }
  // What may come from another path too; false if nothing changed. The
  // result is the same in whatever order the paths are joined: an unknown
  // path adds nothing, one kind keeps the offsets of all paths, and
  // different kinds (or too many offsets) make a conflict, which stays.
  bool Join(const PairState& other);
  // What the code behind a join point holds: a conflict is unknown.
  void Settle() {
    if (kind == kConflict) Forget();
  }

 private:
  bool Conflict() {
    kind = kConflict;
    count = 0;
    return true;
  }
};

inline bool PairState::Join(const PairState& other) {
  if (other.kind == kUnknown || kind == kConflict) return false;
  if (kind == kUnknown) {
    kind = other.kind;
    count = other.count;
    std::copy_n(other.offsets.begin(), count, offsets.begin());
    return true;
  }
  if (kind != other.kind) return Conflict();
  bool added = false;
  for (const Offset& offset : other.Offsets()) {
    const auto mine = Offsets();
    const bool known = std::any_of(mine.begin(), mine.end(),
                                   [&](const Offset& held) { return held.loadedAt == offset.loadedAt; });
    if (known) continue;
    if (count == kMaxJoinedOffsets) return Conflict();
    offsets[count++] = offset;
    added = true;
  }
  return added;
}

}  // namespace velkor
