// The page keeps the pages of the statements it wrote, by their text, to
// write them again at the cost of a copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace velkor::html {

// The pages of statements written before, by their text: a listing says
// the same things many times ("    LD      A,(HL)"), and a statement's page
// depends on its text and the labels alone when it starts no label and
// holds no semicolon (the opcode column and comments follow the line's
// address). A slot a text: a text takes the place of the one before it
// there.
class StatementCache {
 public:
  static constexpr size_t kLongestText = 54;
  static constexpr size_t kLongestPage = 200;

  // The page of the text, or an empty view; 31 bytes past its end may be
  // read.
  [[gnu::always_inline]] std::string_view Find(std::string_view text) const {
    if (slots_ == nullptr || text.empty() || text.size() > kLongestText) return {};
    const Slot& slot = slots_[SlotOf(text)];
    if (slot.textLength != text.size() || !SameBytes(slot.text.data(), text)) return {};
    return {slot.page.data(), slot.pageLength};
  }

  void Keep(std::string_view text, std::string_view page) {
    if (text.empty() || text.size() > kLongestText || page.size() > kLongestPage) return;
    // Only the lengths are set: a slot's text is read up to its length.
    if (slots_ == nullptr) slots_.reset(new Slot[kSlots]);
    Slot& slot = slots_[SlotOf(text)];
    slot.textLength = static_cast<uint8_t>(text.size());
    slot.pageLength = static_cast<uint8_t>(page.size());
    std::copy(text.begin(), text.end(), slot.text.begin());
    std::copy(page.begin(), page.end(), slot.page.begin());
  }

  void Clear() { slots_.reset(); }

 private:
  static constexpr int kSlotBits = 13;
  static constexpr size_t kSlots = size_t{1} << kSlotBits;
  struct Slot {
    uint8_t textLength = 0;
    uint8_t pageLength = 0;
    std::array<char, kLongestText> text;
    std::array<char, kLongestPage + 31> page;  // PutKeptLine copies whole blocks of 32
  };

  static uint64_t Word(const char* at) {
    uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
  }

  // Eight bytes at a time, the last eight overlapping the others.
  [[gnu::always_inline]] static size_t SlotOf(std::string_view text) {
    uint64_t hash = text.size();
    const auto mix = [&hash](uint64_t word) {
      hash = (hash ^ word) * 0xff51afd7ed558ccdu;
      hash ^= hash >> 29;
    };
    if (text.size() < 8) {
      for (const char c : text) mix(static_cast<unsigned char>(c));
    } else {
      for (size_t at = 0; at + 8 < text.size(); at += 8) mix(Word(text.data() + at));
      mix(Word(text.data() + text.size() - 8));
    }
    // The top bits of a product depend on every bit of the hash.
    return static_cast<size_t>(((hash ^ hash >> 32) * 0x9e3779b97f4a7c15u) >> (64 - kSlotBits));
  }

  [[gnu::always_inline]] static bool SameBytes(const char* kept, std::string_view text) {
    if (text.size() < 8) return std::memcmp(kept, text.data(), text.size()) == 0;
    for (size_t at = 0; at + 8 < text.size(); at += 8) {
      if (Word(kept + at) != Word(text.data() + at)) return false;
    }
    return Word(kept + text.size() - 8) == Word(text.data() + text.size() - 8);
  }

  std::unique_ptr<Slot[]> slots_;
};

}  // namespace velkor::html
