// text_slots.h -- an open-addressing table that finds texts kept elsewhere by their content.
#ifndef KENDOR_SPREADSHEET_TEXT_SLOTS_H
#define KENDOR_SPREADSHEET_TEXT_SLOTS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace kendor::spreadsheet::detail {

// Slots of entries (nonzero numbers that name texts kept by the owner; 0 marks a free slot),
// at most three quarters full so that every probe ends at a free slot. A slot costs the size of
// an entry, where a node-based map costs some 40 bytes a text. textOf(entry) gives an entry's
// text.
template <typename Entry>
class TextSlots {
 public:
  // The slot holding the entry of text, or the free slot where it would go.
  template <typename TextOf>
  std::size_t Find(std::string_view text, const TextOf& textOf) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = Home(text);
    while (slots_[slot] != 0 && textOf(slots_[slot]) != text) slot = (slot + 1) & mask;
    return slot;
  }
  Entry& operator[](std::size_t slot) { return slots_[slot]; }
  Entry At(std::size_t slot) const { return slots_[slot]; }

  // Whether one entry more fits, growing the table up to maxSlots when it must.
  template <typename TextOf>
  bool MakeRoom(std::size_t maxSlots, const TextOf& textOf) {
    if (!slots_.empty() && (used_ + 1) * 4 <= slots_.size() * 3) return true;
    if (slots_.size() >= maxSlots) return false;
    std::vector<Entry> old(slots_.empty() ? kFirstSize : slots_.size() * 2, 0);
    old.swap(slots_);
    for (const Entry entry : old) {
      if (entry != 0) slots_[Find(textOf(entry), textOf)] = entry;
    }
    return true;
  }
  // Puts an entry into the free slot that Find gave, after MakeRoom said it fits.
  void Fill(std::size_t slot, Entry entry) {
    slots_[slot] = entry;
    ++used_;
  }
  std::size_t BytesReserved() const { return slots_.capacity() * sizeof(Entry); }

 private:
  static constexpr std::size_t kFirstSize = 64;

  std::size_t Home(std::string_view text) const {
    return std::hash<std::string_view>{}(text) & (slots_.size() - 1);
  }

  std::vector<Entry> slots_;
  std::size_t used_ = 0;
};

// A saved workbook's shared string table being gathered: each distinct text once, in the order
// of first use. The texts are views: what they point to must outlive the list.
class SharedStringList {
 public:
  // The index of text, added when new; counts a use either way.
  uint32_t Add(std::string_view text) {
    ++uses_;
    slots_.MakeRoom(SIZE_MAX, TextOf());
    const std::size_t slot = slots_.Find(text, TextOf());
    if (slots_[slot] != 0) return slots_[slot] - 1;
    texts_.push_back(text);
    bytes_ += text.size();
    slots_.Fill(slot, static_cast<uint32_t>(texts_.size()));
    return static_cast<uint32_t>(texts_.size() - 1);
  }
  // The index of a text added before.
  uint32_t IndexOf(std::string_view text) const {
    return slots_.At(slots_.Find(text, TextOf())) - 1;
  }
  const std::vector<std::string_view>& Texts() const { return texts_; }
  uint64_t Uses() const { return uses_; }
  uint64_t Bytes() const { return bytes_; }

 private:
  struct EntryText {
    const std::vector<std::string_view>* texts;
    std::string_view operator()(uint32_t entry) const { return (*texts)[entry - 1]; }
  };
  EntryText TextOf() const { return {&texts_}; }

  std::vector<std::string_view> texts_;
  TextSlots<uint32_t> slots_;  // index + 1 of each text
  uint64_t uses_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_TEXT_SLOTS_H
