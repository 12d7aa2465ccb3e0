/* pallis_item_record.h -- the member record pallis sends with ENG_MSG_ZIP_ITEM.
 *
 * One record per member written to the rebuilt archive, passed by pointer; it and the name it
 * points to live only for the duration of the callback.
 */
#ifndef KENDOR_PALLIS_ITEM_RECORD_H
#define KENDOR_PALLIS_ITEM_RECORD_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)
typedef struct PallisItemRecord {
  const char16_t* name;            /* the member's name as written, NUL-terminated UTF-16 */
  uint64_t declaredCompressedSize; /* as the member declared it; 0 when it declared none */
  uint64_t uncompressedSize;       /* 0 when unknown */
  float share;                     /* part of the declared data the output carries: 1 when the
                                      size was confirmed, -1 when no size was declared */
} PallisItemRecord;
#pragma pack(pop)

#ifdef __cplusplus
}
static_assert(sizeof(PallisItemRecord) == sizeof(void*) + 20, "PallisItemRecord is packed");
#endif

#endif /* KENDOR_PALLIS_ITEM_RECORD_H */
