// zip_extra_field.cpp -- a member's extra field as a list of entries.
#include "zip_extra_field.h"

#include <algorithm>

#include "kendor/byte_order.h"

namespace kendor {

namespace {

// Each entry starts with a 4-byte header, and the upper 16 bits of that header value give the
// length of the entry's data.
constexpr std::size_t kEntryHeaderSize = 4;
// A ZIP64 entry is only useful here when its data holds both 64-bit sizes: 8 + 8 bytes.
constexpr std::size_t kZip64SizesLength = 16;

// The number of bytes RebuildExtraField writes for these entries: a header for each entry plus its
// data.
std::size_t EncodedSize(const std::vector<CExtraFieldDataEntry>& entries) {
  std::size_t total = 0;
  for (const CExtraFieldDataEntry& entry : entries) total += kEntryHeaderSize + entry.data.size();
  return total;
}

}  // namespace

bool ParseExtraField(CZIPItem& item) {
  item.extraEntries.clear();
  const std::vector<uint8_t>& field = item.extraField;
  std::size_t offset = 0;
  // The offset never passes the field's size, so this subtraction cannot wrap. If 1 to 3 bytes are
  // left over, the loop ends and the result is false.
  while (field.size() - offset >= kEntryHeaderSize) {
    uint32_t header = LoadU32(field.data() + offset);
    std::size_t dataSize = header >> 16;
    std::size_t dataOffset = offset + kEntryHeaderSize;
    // Example: a 10-byte field whose first header states 8 data bytes. The data would start at
    // offset 4, but only 6 bytes remain, so the function returns false. Entries parsed before this
    // one are kept.
    if (dataSize > field.size() - dataOffset) return false;
    CExtraFieldDataEntry entry;
    entry.header = header;
    entry.data.assign(field.begin() + static_cast<std::ptrdiff_t>(dataOffset),
                      field.begin() + static_cast<std::ptrdiff_t>(dataOffset + dataSize));
    item.extraEntries.push_back(std::move(entry));
    offset = dataOffset + dataSize;
  }
  return offset == field.size();
}

const CExtraFieldDataEntry* FindZip64Extra(const CZIPItem& item) {
  auto it =
      std::find_if(item.extraEntries.begin(), item.extraEntries.end(),
                   [](const CExtraFieldDataEntry& e) { return e.Id() == zip::kZip64ExtraId; });
  // Only the first ZIP64 entry is looked at. If it is shorter than 16 bytes, the result is null
  // even when a later ZIP64 entry would be long enough.
  if (it == item.extraEntries.end() || it->data.size() < kZip64SizesLength) return nullptr;
  return &*it;
}

void ReplaceZip64Entry(CZIPItem& item, std::vector<uint8_t> data) {
  CExtraFieldDataEntry fresh;
  fresh.header = CExtraFieldDataEntry::MakeHeader(zip::kZip64ExtraId, data.size());
  fresh.data = std::move(data);
  std::vector<CExtraFieldDataEntry> entries;
  bool placed = false;
  // Other entries keep their order. The new entry takes the slot of the first ZIP64 entry, and any
  // later ZIP64 entries are left behind.
  for (CExtraFieldDataEntry& entry : item.extraEntries) {
    if (entry.Id() != zip::kZip64ExtraId) {
      entries.push_back(std::move(entry));
    } else if (!placed) {
      entries.push_back(fresh);
      placed = true;
    }
  }
  if (!placed) entries.push_back(std::move(fresh));
  item.extraEntries = std::move(entries);
}

void RebuildExtraField(CZIPItem& item) {
  std::vector<CExtraFieldDataEntry>& entries = item.extraEntries;
  // Entries come from a field of at most 64 KiB, so the fresh ZIP64 entry can push the total
  // past what the header can state; the other entries give way, last first.
  for (auto it = entries.end();
       EncodedSize(entries) > kMaxExtraFieldSize && it != entries.begin();) {
    --it;
    // erase returns an iterator at the same slot, so the next decrement moves to the previous
    // entry. ZIP64 entries are skipped and never removed.
    if (it->Id() != zip::kZip64ExtraId) it = entries.erase(it);
  }
  std::vector<uint8_t> field;
  field.reserve(EncodedSize(entries));
  for (const CExtraFieldDataEntry& entry : entries) {
    uint8_t header[kEntryHeaderSize];
    // The header is rebuilt from the current data size, so a length that no longer matches the
    // data is not written.
    StoreU32(header, CExtraFieldDataEntry::MakeHeader(entry.Id(), entry.data.size()));
    field.insert(field.end(), header, header + kEntryHeaderSize);
    field.insert(field.end(), entry.data.begin(), entry.data.end());
  }
  item.extraField = std::move(field);
  item.header.extraLength = static_cast<uint16_t>(item.extraField.size());
}

}  // namespace kendor
