// cell_format_table.cpp -- interning cell formats as (look, number format) pairs.
#include "cell_format_table.h"

#include "kendor/spreadsheet/spreadsheet_error.h"

namespace kendor::spreadsheet::detail {

// Interns the default look with number format 0 first, so that format id 0 and look id 0 both
// exist before any other call. kDefaultId relies on this.
CellFormatTable::CellFormatTable() {
  const std::lock_guard lock(mutex_);
  InternLocked(LookIdLocked(CellLook{}), 0);
}

CellFormatTable::~CellFormatTable() {
  // Blocks are allocated only as ids reach them, and unfilled slots stay null; delete[] on null
  // does nothing.
  for (auto& block : blocks_) delete[] block.load(std::memory_order_relaxed);
}

// The caller holds mutex_. Look ids are dense, given in order of first sight, and equal each
// look's index in looks_.
uint32_t CellFormatTable::LookIdLocked(const CellLook& look) {
  const auto found = lookIds_.find(look);
  if (found != lookIds_.end()) return found->second;
  const auto id = static_cast<uint32_t>(looks_.size());
  looks_.push_back(look);
  lookIds_.emplace(look, id);
  return id;
}

uint32_t CellFormatTable::InternLocked(uint32_t lookId, uint32_t numberFormatId) {
  const uint64_t key = KeyOf(lookId, numberFormatId);
  const auto found = ids_.find(key);
  if (found != ids_.end()) return found->second;
  // Ids 0 to 65535 fit the 16-bit cell field; the 65537th distinct pair throws before anything is
  // stored.
  if (count_ >= kMaxFormats) {
    throw SpreadsheetError(SpreadsheetError::Kind::kLimit,
                           "The workbook holds too many cell formats.");
  }
  const uint32_t id = count_;
  // The upper bits of the id pick a block and the low 10 bits a slot: id 1500 is block 1, slot
  // 476.
  Pair* block = blocks_[id >> kBlockBits].load(std::memory_order_relaxed);
  if (block == nullptr) {
    block = new Pair[kBlockSize];
    blocks_[id >> kBlockBits].store(block, std::memory_order_release);
  }
  block[id & (kBlockSize - 1)] = {lookId, numberFormatId};
  ++count_;
  ids_.emplace(key, id);
  return id;
}

uint32_t CellFormatTable::Intern(const CellLook& look, uint32_t numberFormatId) {
  const std::lock_guard lock(mutex_);
  return InternLocked(LookIdLocked(look), numberFormatId);
}

uint32_t CellFormatTable::WithNumberFormat(uint32_t id, uint32_t numberFormatId) {
  const Pair pair = PairOf(id);
  // When the number format is unchanged, the same id comes back without taking the lock.
  if (pair.numberFormatId == numberFormatId) return id;
  const std::lock_guard lock(mutex_);
  return InternLocked(pair.lookId, numberFormatId);
}

uint32_t CellFormatTable::WithLook(uint32_t id, const CellLook& look) {
  const Pair pair = PairOf(id);
  const std::lock_guard lock(mutex_);
  return InternLocked(LookIdLocked(look), pair.numberFormatId);
}

const CellLook& CellFormatTable::Look(uint32_t lookId) const {
  const std::lock_guard lock(mutex_);
  return looks_[lookId];
}

uint32_t CellFormatTable::Count() const {
  const std::lock_guard lock(mutex_);
  return count_;
}

uint32_t CellFormatTable::LookCount() const {
  const std::lock_guard lock(mutex_);
  return static_cast<uint32_t>(looks_.size());
}

void CellFormatTable::SetDefaultLook(const CellLook& look) {
  const std::lock_guard lock(mutex_);
  // Another look equal to the new default stays as it is: two formats that look the same are
  // written as two equal cell formats, which readers take alike.
  lookIds_.erase(looks_[0]);
  // Formats already using look id 0, format 0 among them, take on the new look, since their pairs
  // keep the id rather than the look.
  looks_[0] = look;
  lookIds_.emplace(look, 0);
}

std::vector<uint32_t> CellFormatTable::NumberFormatsUsedBy(
    const std::vector<uint32_t>& used) const {
  std::vector<uint32_t> numberFormats;
  std::vector<bool> seen;
  for (const uint32_t id : used) {
    const uint32_t numberFormat = PairOf(id).numberFormatId;
    // seen grows to the highest number-format id met. Formats naming number formats 5, 0 and 5
    // give {5, 0}.
    if (numberFormat >= seen.size()) seen.resize(numberFormat + 1, false);
    if (seen[numberFormat]) continue;
    seen[numberFormat] = true;
    numberFormats.push_back(numberFormat);
  }
  return numberFormats;
}

void CellFormatTable::ClearLocked() {
  looks_.clear();
  lookIds_.clear();
  ids_.clear();
  count_ = 0;
}

std::vector<uint32_t> CellFormatTable::Renumber(const std::vector<uint32_t>& used,
                                                const std::vector<uint32_t>& numberFormatIds) {
  const std::lock_guard lock(mutex_);
  // Sized to the old count; old ids missing from `used` keep 0, the default format.
  std::vector<uint32_t> newIds(count_, kDefaultId);
  std::vector<std::pair<CellLook, uint32_t>> kept;
  std::vector<uint32_t> keptIds;
  kept.reserve(used.size() + 1);
  const auto keep = [&](uint32_t old) {
    const Pair pair = PairOf(old);
    kept.emplace_back(looks_[pair.lookId], numberFormatIds[pair.numberFormatId]);
    keptIds.push_back(old);
  };
  // Kept first, so the default is interned first after the clear and gets id 0 again.
  keep(kDefaultId);
  for (const uint32_t old : used) {
    if (old != kDefaultId) keep(old);
  }
  // blocks_ stays allocated; InternLocked overwrites its slots from id 0 up.
  ClearLocked();
  // Two formats that became equal (a look made the default after both were used) share an id.
  for (std::size_t i = 0; i < kept.size(); ++i)
    newIds[keptIds[i]] = InternLocked(LookIdLocked(kept[i].first), kept[i].second);
  return newIds;
}

}  // namespace kendor::spreadsheet::detail
