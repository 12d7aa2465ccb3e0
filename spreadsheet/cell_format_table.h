// cell_format_table.h -- the distinct cell formats of one workbook, by the small id a cell record
// keeps.
//
// A cell format is a pair: a look (font, fill, borders, alignment, protection), interned in a
// table of its own, and a number format's id in the workbook's FormatTable. A million cells share
// a handful of formats, so a cell costs its 16-bit id only; changing a cell's number format (the
// engines' most common call) or its look is one lookup of a pair. Id 0 is the default look with
// "General". Every member may be called from any thread (worksheets are filled in parallel); a
// format's pair is read without the lock, since a published pair never changes until Renumber,
// which runs alone before a save.
#ifndef KENDOR_SPREADSHEET_CELL_FORMAT_TABLE_H
#define KENDOR_SPREADSHEET_CELL_FORMAT_TABLE_H

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kendor/spreadsheet/cell_format.h"

namespace kendor::spreadsheet::detail {

class CellFormatTable {
 public:
  static constexpr uint32_t kDefaultId = 0;
  // Cell records keep the id in 16 bits; the legacy format's XF index is 16 bits too.
  static constexpr uint32_t kMaxFormats = 1u << 16;

  struct Pair {
    uint32_t lookId = 0;
    uint32_t numberFormatId = 0;
  };

  CellFormatTable();
  CellFormatTable(const CellFormatTable&) = delete;
  CellFormatTable& operator=(const CellFormatTable&) = delete;
  ~CellFormatTable();

  // The id of the format with this look and number format, adding it when new.
  uint32_t Intern(const CellLook& look, uint32_t numberFormatId);
  // Format `id` with another number format, or with another look.
  uint32_t WithNumberFormat(uint32_t id, uint32_t numberFormatId);
  uint32_t WithLook(uint32_t id, const CellLook& look);

  const Pair& PairOf(uint32_t id) const {
    return blocks_[id >> kBlockBits].load(std::memory_order_acquire)[id & (kBlockSize - 1)];
  }
  uint32_t NumberFormatOf(uint32_t id) const { return PairOf(id).numberFormatId; }
  const CellLook& Look(uint32_t lookId) const;
  uint32_t Count() const;
  uint32_t LookCount() const;

  // The look of every cell without a format of its own (the Normal style's); cells of format 0
  // take it at once.
  void SetDefaultLook(const CellLook& look);

  // Keeps only the formats `used` lists, in that order (format 0 first as ever), with their looks
  // numbered by first use among them and their number formats renumbered by `numberFormatIds`
  // (old id to new). Gives back the new id of each old format id (0 for a dropped one).
  std::vector<uint32_t> Renumber(const std::vector<uint32_t>& used,
                                 const std::vector<uint32_t>& numberFormatIds);
  // The number-format ids the `used` formats name, by first use (for the FormatTable's renumber).
  std::vector<uint32_t> NumberFormatsUsedBy(const std::vector<uint32_t>& used) const;

 private:
  static constexpr uint32_t kBlockBits = 10;
  static constexpr uint32_t kBlockSize = 1u << kBlockBits;

  uint32_t InternLocked(uint32_t lookId, uint32_t numberFormatId);
  uint32_t LookIdLocked(const CellLook& look);
  static uint64_t KeyOf(uint32_t lookId, uint32_t numberFormatId) {
    return (uint64_t{lookId} << 32) | numberFormatId;
  }
  void ClearLocked();

  mutable std::mutex mutex_;
  struct LookHash {
    std::size_t operator()(const CellLook& look) const { return HashOf(look); }
  };
  std::deque<CellLook> looks_;  // a deque: a look's reference stays valid as looks are added
  std::unordered_map<CellLook, uint32_t, LookHash> lookIds_;
  std::array<std::atomic<Pair*>, kMaxFormats / kBlockSize> blocks_{};
  uint32_t count_ = 0;
  std::unordered_map<uint64_t, uint32_t> ids_;  // by KeyOf
};

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_CELL_FORMAT_TABLE_H
