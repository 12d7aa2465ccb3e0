// xls_records.cpp -- record framing and string layout of the BIFF8 workbook stream.
#include "xls_records.h"

#include <algorithm>

#include "xls_bytes.h"

namespace kendor::spreadsheet::detail {
// Loops with do-while so that an empty body still writes one record of length 0; for example, a
// 20000-byte body goes out as 8224, 8224 and 3552 bytes.
void RecordWriter::Write(uint16_t id, std::string_view body) {
  do {
    const std::size_t length = std::min(body.size(), kMaxRecordBody);
    header_.clear();
    PutU16(header_, id);
    PutU16(header_, static_cast<uint32_t>(length));
    out_.Append(header_);
    out_.Append(body.substr(0, length));
    body.remove_prefix(length);
    // Only the first piece keeps the caller's id; every later piece is a CONTINUE.
    id = kContinueRecord;
  } while (!body.empty());
}

void ContinuedRecord::AddFixed(std::string_view bytes) {
  // Fixed fields are never split: when they do not fit, they start a new CONTINUE body.
  if (bytes.size() > Room()) StartContinue();
  bodies_.back().append(bytes);
}

ContinuedRecord::Place ContinuedRecord::AddString(std::u16string_view text) {
  const bool compressed = IsCompressible(text);
  const std::size_t unit = compressed ? 1 : 2;
  // The length, the option byte and at least one character stay together.
  if (Room() < 3 + unit) StartContinue();
  // Taken after any StartContinue, so the place points at the string's length field.
  const Place place = Next();
  PutU16(bodies_.back(), static_cast<uint32_t>(text.size()));
  bool first = true;
  do {
    if (!first) StartContinue();
    const std::size_t room = Room() - 1;  // the option byte
    // One byte is kept for the option byte, so with an empty body (8224 bytes of room) and
    // two-byte characters this gives 8223 / 2 = 4111 characters.
    const std::size_t count = std::min(text.size(), room / unit);
    PutCharacters(bodies_.back(), text.substr(0, count), compressed);
    text.remove_prefix(count);
    first = false;
  } while (!text.empty());
  return place;
}

uint64_t ContinuedRecord::PositionOf(Place place, uint64_t start) const {
  uint64_t position = start;
  // Each earlier body adds its 4-byte record header plus its size. For example, place {1, 10} with
  // body 0 at 8224 bytes and start 100 gives 100 + 8228 + 4 + 10 = 8342.
  for (std::size_t i = 0; i < place.body; ++i) position += 4 + bodies_[i].size();
  return position + 4 + place.offset;
}

void ContinuedRecord::WriteTo(RecordWriter& writer) const {
  for (std::size_t i = 0; i < bodies_.size(); ++i)
    writer.Write(i == 0 ? id_ : kContinueRecord, bodies_[i]);
}

}  // namespace kendor::spreadsheet::detail
