/* engine_abi.h -- the calling frame shared by the Quorvane engine libraries and their hosts.
 *
 * A host loads libtessary.so (packages), libombrel.so (legacy .xls) or libpallis.so (ZIP
 * containers), fills an EngineArgs block, scrambles it with the key of that pair of ends and
 * calls the library's EngineRun entry with the block's address. The engine runs synchronously
 * on the calling thread and talks back through the callback: progress, stages, log lines,
 * message boxes and counts, and stop queries that the host answers.
 *
 * Ownership: the block and everything it points to belong to the caller and are only read.
 * Texts and records passed to the callback belong to the engine and are valid only for the
 * duration of that call; a host copies what it keeps.
 */
#ifndef KENDOR_ENGINE_ABI_H
#define KENDOR_ENGINE_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <assert.h>
#include <uchar.h>
#endif

/* ---- Exported entry points ------------------------------------------------------------ */

#if defined(KENDOR_BUILDING_ENGINE)
#define KENDOR_ENGINE_API __attribute__((visibility("default")))
#else
#define KENDOR_ENGINE_API
#endif

/* Names to pass to dlsym(). */
#define KENDOR_EXPORT_ENGINE_RUN "EngineRun"
#define KENDOR_EXPORT_SPREADSHEET_VERSION "EngineSpreadsheetVersion"
#define KENDOR_EXPORT_PROCESS_ZIP_FILE "ProcessZIPFile"

/* Library file names. */
#define KENDOR_LIBRARY_TESSARY "libtessary.so"
#define KENDOR_LIBRARY_OMBREL "libombrel.so"
#define KENDOR_LIBRARY_PALLIS "libpallis.so"

/* One-byte scrambling keys. They are protocol constants, not secrets: the host key is shared
 * by the console, tessary and ombrel; the ZIP key by tessary (as caller) and pallis. */
#define KENDOR_HOST_KEY 0x5A
#define KENDOR_ZIP_KEY 0xA7

/* ---- Options record ------------------------------------------------------------------- */

/* Filled by the host, read only by the engines. 22 bytes, packed, little-endian. Booleans
 * are 32-bit, written as -1 (true) or 0 (false) and tested for nonzero. */
#pragma pack(push, 1)
typedef struct TOptionsStruct {
  int32_t reserved;                /* the host writes -1; engines ignore it */
  uint16_t wLangID;                /* Windows language id of the engines' texts; 1033 if unknown */
  int32_t bBlankCell;              /* recover blank cells */
  int32_t bArrayFormula;           /* recover array-entered formulas */
  int32_t bSharedFormula;          /* recover shared formulas */
  int32_t bSetInvalidFormulaAsStr; /* write a refused formula's text as a string cell */
} TOptionsStruct;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TOptionsStruct) == 22, "TOptionsStruct is 22 bytes");
static_assert(offsetof(TOptionsStruct, wLangID) == 4, "wLangID at offset 4");
static_assert(offsetof(TOptionsStruct, bBlankCell) == 6, "bBlankCell at offset 6");
static_assert(offsetof(TOptionsStruct, bArrayFormula) == 10, "bArrayFormula at offset 10");
static_assert(offsetof(TOptionsStruct, bSharedFormula) == 14, "bSharedFormula at offset 14");
static_assert(offsetof(TOptionsStruct, bSetInvalidFormulaAsStr) == 18,
              "bSetInvalidFormulaAsStr at offset 18");
#else
_Static_assert(sizeof(TOptionsStruct) == 22, "TOptionsStruct is 22 bytes");
_Static_assert(offsetof(TOptionsStruct, wLangID) == 4, "wLangID at offset 4");
_Static_assert(offsetof(TOptionsStruct, bBlankCell) == 6, "bBlankCell at offset 6");
_Static_assert(offsetof(TOptionsStruct, bArrayFormula) == 10, "bArrayFormula at offset 10");
_Static_assert(offsetof(TOptionsStruct, bSharedFormula) == 14, "bSharedFormula at offset 14");
_Static_assert(offsetof(TOptionsStruct, bSetInvalidFormulaAsStr) == 18,
               "bSetInvalidFormulaAsStr at offset 18");
#endif

/* ---- Callback ------------------------------------------------------------------------- */

/* Called on the engine's (the caller's) thread. `arg` is a pointer or 0 as the message codes
 * below say; for queries the engine reads the result, otherwise it ignores it. */
typedef int32_t (*EngineCallback)(int32_t code, uintptr_t arg, void* context);

/* Message codes: the whole vocabulary between the engines and their hosts. */
enum {
  ENG_MSG_PROGRESS = 1524,     /* arg: const uint8_t* percentage 0..100 */
  ENG_MSG_SOURCE = 1535,       /* arg: const char16_t* source path, before it is opened */
  ENG_MSG_LOG = 1568,          /* arg: const char16_t* log line; "-" stands for a separator */
  ENG_MSG_ZIP_ITEM = 1569,     /* arg: const member record of the rebuilt archive (pallis) */
  ENG_MSG_QUERY_STOP = 1575,   /* arg: 0; a nonzero answer asks the engine to stop */
  ENG_MSG_LOG_BOXED = 1577,    /* arg: const char16_t* text set between two separator lines */
  ENG_MSG_IDLE = 1580,         /* arg: 0; lets the host process its own events */
  ENG_MSG_OBJECT_COUNT = 1581, /* arg: const uint64_t* objects recovered, once at the end */
  ENG_MSG_CLOSE_HOST = 1582,   /* host-side only: close the host's main window */
  ENG_MSG_MESSAGE_BOX = 1724,  /* arg: const char16_t* text the user must acknowledge */
  ENG_MSG_QUESTION_BOX = 1725, /* host-side only: message box with a choice of buttons */
  ENG_MSG_STAGE = 2124         /* arg: const int32_t* stage 1..4 (tessary) */
};

/* The member record pallis sends with ENG_MSG_ZIP_ITEM, one per member written to the rebuilt
 * archive. It and the name it points to live only for the duration of the callback. */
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
static_assert(sizeof(PallisItemRecord) == sizeof(void*) + 20, "PallisItemRecord is packed");
#else
_Static_assert(sizeof(PallisItemRecord) == sizeof(void*) + 20, "PallisItemRecord is packed");
#endif

/* The most members pallis writes to a rebuilt archive. A host sent this many ENG_MSG_ZIP_ITEM
 * records knows that members after them may have been left out. */
#define KENDOR_PALLIS_MAX_MEMBERS 100000

/* Answers to ENG_MSG_QUERY_STOP. */
#define ENG_ANSWER_GO_ON 0
#define ENG_ANSWER_STOP (-1)

/* ---- Argument block ------------------------------------------------------------------- */

/* Six pointer-sized slots, in this order, XOR-scrambled byte by byte with a one-byte key.
 * The engine copies and unscrambles the block; it never writes the caller's block. */
typedef struct EngineArgs {
  const char16_t* source;        /* NUL-terminated UTF-16 path of the damaged file */
  const TOptionsStruct* options; /* may be null: language 1033 and the engine's defaults */
  uintptr_t reserved;            /* always 0 */
  const char16_t* destination;   /* NUL-terminated UTF-16 path of the file to create */
  EngineCallback callback;       /* may be null: no messages are sent */
  void* context;                 /* handed back unchanged as the callback's third argument */
} EngineArgs;

#ifdef __cplusplus
static_assert(sizeof(EngineArgs) == 6 * sizeof(void*), "EngineArgs is six pointer-sized slots");
#else
_Static_assert(sizeof(EngineArgs) == 6 * sizeof(void*), "EngineArgs is six pointer-sized slots");
#endif

/* Returns `block` with every byte XORed with `key`. The operation is its own inverse: the
 * host scrambles with it, the engine unscrambles its own copy with it. */
static inline EngineArgs KendorScrambleArgs(const EngineArgs* block, unsigned char key) {
  EngineArgs out;
  const unsigned char* from = (const unsigned char*)block;
  unsigned char* to = (unsigned char*)&out;
  for (size_t i = 0; i < sizeof(EngineArgs); ++i) to[i] = (unsigned char)(from[i] ^ key);
  return out;
}

/* ---- Entry points --------------------------------------------------------------------- */

/* All three libraries. `scrambledArgs` is scrambled with KENDOR_HOST_KEY (tessary, ombrel)
 * or KENDOR_ZIP_KEY (pallis). Returns 1 when something was recovered, else 0. */
typedef int32_t (*EngineRunFn)(const EngineArgs* scrambledArgs);

/* tessary: major version of the spreadsheet application that builds the outputs. */
typedef int32_t (*EngineSpreadsheetVersionFn)(void);

/* tessary and pallis: the same run with no callback and the engine's default options. */
typedef int32_t (*ProcessZIPFileFn)(const char16_t* source, const char16_t* destination);

KENDOR_ENGINE_API int32_t EngineRun(const EngineArgs* scrambledArgs);
KENDOR_ENGINE_API int32_t EngineSpreadsheetVersion(void);
KENDOR_ENGINE_API int32_t ProcessZIPFile(const char16_t* source, const char16_t* destination);

#ifdef __cplusplus
}
#endif

#endif /* KENDOR_ENGINE_ABI_H */
