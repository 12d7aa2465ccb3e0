// function_table.cpp -- the built-in function table as data.
#include "function_table.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "formula.h"

namespace kendor::formula {
namespace {

// Marks an entry that has no fixed count, so ToFunction leaves fixedArgumentCount empty. Counts
// from Fixed and FixedThenCounted are never negative, so -1 cannot be confused with a real count.
constexpr int8_t kNoFixedCount = -1;
// Open-ended functions take as many arguments as any call may have.
constexpr uint8_t kMany = kMaxArguments;

// The prefixes of functions added after 2007; SORT and FILTER carry a second one.
constexpr std::string_view kFuturePrefix = "_xlfn.";
// FutureWorksheet puts this prefix on FILTER and SORT only. Like kFuturePrefix, it goes into
// BuiltinFunction.prefix as data and never into the name, so FindFunction("FILTER") finds the
// entry and FindFunction("_xlfn._xlws.FILTER") does not.
constexpr std::string_view kFutureWorksheetPrefix = "_xlfn._xlws.";

// One row of kFunctions. Rows are built at compile time by the helpers below, optionally followed
// by Classes. In the numbered block, a row's position in the table is its function number.
struct FunctionEntry {
  // Empty only for Unassigned slots, which IsFunction treats as no function. FindFunction
  // upper-cases its query, so only names stored in upper case can be found by name.
  std::string_view name;
  // The argument count of the tFunc form, or kNoFixedCount. Fixed sets it equal to both bounds.
  // FixedThenCounted sets it to the lower bound only, while maxArguments stays higher.
  int8_t fixedArgumentCount;
  // Inclusive lower bound on arguments. Zero for functions such as PI or NOW that take none.
  uint8_t minArguments;
  // Inclusive upper bound. kMany for open-ended functions, so it never exceeds kMaxArguments.
  uint8_t maxArguments;
  // kWorksheet for every helper except Macro, which sets kMacroSheet.
  FunctionKind kind;
  // Empty for plain names. Otherwise kFuturePrefix or kFutureWorksheetPrefix, set only by Future
  // and FutureWorksheet.
  std::string_view prefix;
  // The operand classes binary formulas give the call: the return class, then each argument's,
  // the last repeating ('R' reference, 'V' value, 'A' array, 'O' the call's own class). Empty:
  // a value of values.
  std::string_view operandClasses = {};

  // Returns a copy with only operandClasses replaced, so Counted("IF", 2, 3).Classes("RVO") stays
  // a constant expression. The helpers brace-initialise the first six fields and leave this one at
  // its empty default, which ReturnClass and ArgumentClass read as all 'V'.
  constexpr FunctionEntry Classes(std::string_view classes) const {
    FunctionEntry entry = *this;
    entry.operandClasses = classes;
    return entry;
  }
};

// A function with a tFunc token: exactly that many arguments.
constexpr FunctionEntry Fixed(std::string_view name, int8_t count) {
  // The same value fills minArguments and maxArguments. For example, Fixed("ROUND", 2) gives fixed
  // count 2 and bounds 2..2, and Fixed("PI", 0) gives bounds 0..0.
  const auto arguments = static_cast<uint8_t>(count);
  // An empty prefix and the default operandClasses, so only a following Classes call adds operand
  // classes.
  return {name, count, arguments, arguments, FunctionKind::kWorksheet, {}};
}

// A function that kept its tFunc form for the old count but took more arguments later; calls
// with more are stored with their count (tFuncVar).
constexpr FunctionEntry FixedThenCounted(std::string_view name, int8_t count, uint8_t max) {
  // Only the lower bound comes from count. For GETPIVOTDATA, (2, kMany) yields fixed count 2,
  // bounds 2..kMany, so ToFunction reports both a fixed count and a wider range.
  const auto arguments = static_cast<uint8_t>(count);
  // The upper bound comes from max, not from count, which is the only difference from Fixed.
  return {name, count, arguments, max, FunctionKind::kWorksheet, {}};
}

// A range with no tFunc form. ToFunction leaves fixedArgumentCount empty for these; for example,
// IFERROR gives bounds 2..2 and no fixed count.
constexpr FunctionEntry Counted(std::string_view name, uint8_t min, uint8_t max) {
  // The worksheet kind with no prefix, the same as Fixed apart from the fixed count.
  return {name, kNoFixedCount, min, max, FunctionKind::kWorksheet, {}};
}

// Identical to Counted except for the kind. The dotted names these entries carry are still found
// by FindFunction, since the sort and the search use the whole name.
constexpr FunctionEntry Macro(std::string_view name, uint8_t min, uint8_t max) {
  // kMacroSheet is the only thing here that separates macro entries from worksheet ones.
  return {name, kNoFixedCount, min, max, FunctionKind::kMacroSheet, {}};
}

// Holds a function number that has no function, so every later numbered entry keeps its position
// equal to its number. Its empty name makes IsFunction reject it, so it appears in neither ByName
// nor AllFunctions.
constexpr FunctionEntry Unassigned() { return Counted("", 0, 0); }

// The name stays bare and the prefix is carried separately. Future("IFNA", 2, 2) has name "IFNA"
// and prefix "_xlfn.", and is found by FindFunction("ifna").
constexpr FunctionEntry Future(std::string_view name, uint8_t min, uint8_t max) {
  // Future entries sit after the numbered block, so ToFunction never gives them a number.
  return {name, kNoFixedCount, min, max, FunctionKind::kWorksheet, kFuturePrefix};
}

// Used only for FILTER and SORT. Otherwise the same as Future, with the longer prefix.
constexpr FunctionEntry FutureWorksheet(std::string_view name, uint8_t min, uint8_t max) {
  // Bounds follow the same rules as Counted: FILTER 2..3, SORT 1..4, with no fixed count.
  return {name, kNoFixedCount, min, max, FunctionKind::kWorksheet, kFutureWorksheetPrefix};
}

// Indexed by function number up to kFunctionCount. Macro-sheet functions keep the dotted names
// the application knows them by (GET.CELL); so does ERROR.TYPE, a worksheet function. CALL and
// REGISTER.ID stand in worksheet cells; EVALUATE, GET.CELL and the other macro functions only
// in names and on macro sheets.
constexpr auto kFunctions = std::to_array<FunctionEntry>({
    Counted("COUNT", 1, kMany).Classes("VR"),    // 0
    Counted("IF", 2, 3).Classes("RVO"),          // 1
    Fixed("ISNA", 1),                            // 2
    Fixed("ISERROR", 1),                         // 3
    Counted("SUM", 1, kMany).Classes("VR"),      // 4
    Counted("AVERAGE", 1, kMany).Classes("VR"),  // 5
    Counted("MIN", 1, kMany).Classes("VR"),      // 6
    Counted("MAX", 1, kMany).Classes("VR"),      // 7
    Counted("ROW", 0, 1).Classes("VR"),          // 8
    Counted("COLUMN", 0, 1).Classes("VR"),       // 9
    Fixed("NA", 0),                              // 10
    Counted("NPV", 2, kMany).Classes("VVR"),     // 11
    Counted("STDEV", 1, kMany).Classes("VR"),    // 12
    Counted("DOLLAR", 1, 2),                     // 13
    Counted("FIXED", 1, 3),                      // 14
    Fixed("SIN", 1),                             // 15
    Fixed("COS", 1),                             // 16
    Fixed("TAN", 1),                             // 17
    Fixed("ATAN", 1),                            // 18
    Fixed("PI", 0),                              // 19
    Fixed("SQRT", 1),                            // 20
    Fixed("EXP", 1),                             // 21
    Fixed("LN", 1),                              // 22
    Fixed("LOG10", 1),                           // 23
    Fixed("ABS", 1),                             // 24
    Fixed("INT", 1),                             // 25
    Fixed("SIGN", 1),                            // 26
    Fixed("ROUND", 2),                           // 27
    Counted("LOOKUP", 2, 3).Classes("VVR"),      // 28
    Counted("INDEX", 2, 4).Classes("RRV"),       // 29
    Fixed("REPT", 2),                            // 30
    Fixed("MID", 3),                             // 31
    Fixed("LEN", 1),                             // 32
    Fixed("VALUE", 1),                           // 33
    Fixed("TRUE", 0),                            // 34
    Fixed("FALSE", 0),                           // 35
    Counted("AND", 1, kMany).Classes("VR"),      // 36
    Counted("OR", 1, kMany).Classes("VR"),       // 37
    Fixed("NOT", 1),                             // 38
    Fixed("MOD", 2),                             // 39
    Fixed("DCOUNT", 3).Classes("VR"),            // 40
    Fixed("DSUM", 3).Classes("VR"),              // 41
    Fixed("DAVERAGE", 3).Classes("VR"),          // 42
    Fixed("DMIN", 3).Classes("VR"),              // 43
    Fixed("DMAX", 3).Classes("VR"),              // 44
    Fixed("DSTDEV", 3).Classes("VR"),            // 45
    Counted("VAR", 1, kMany).Classes("VR"),      // 46
    Fixed("DVAR", 3).Classes("VR"),              // 47
    Fixed("TEXT", 2),                            // 48
    Counted("LINEST", 1, 4).Classes("ARRV"),     // 49
    Counted("TREND", 1, 4).Classes("ARRRV"),     // 50
    Counted("LOGEST", 1, 4).Classes("ARRV"),     // 51
    Counted("GROWTH", 1, 4).Classes("ARRRV"),    // 52
    Macro("GOTO", 1, 1),                         // 53
    Macro("HALT", 0, 1),                         // 54
    Macro("RETURN", 0, 1),                       // 55
    Counted("PV", 3, 5),                         // 56
    Counted("FV", 3, 5),                         // 57
    Counted("NPER", 3, 5),                       // 58
    Counted("PMT", 3, 5),                        // 59
    Counted("RATE", 3, 6),                       // 60
    Fixed("MIRR", 3).Classes("VRV"),             // 61
    Counted("IRR", 1, 2).Classes("VRV"),         // 62
    Fixed("RAND", 0),                            // 63
    Counted("MATCH", 2, 3).Classes("VVR"),       // 64
    Fixed("DATE", 3),                            // 65
    Fixed("TIME", 3),                            // 66
    Fixed("DAY", 1),                             // 67
    Fixed("MONTH", 1),                           // 68
    Fixed("YEAR", 1),                            // 69
    Counted("WEEKDAY", 1, 2),                    // 70
    Fixed("HOUR", 1),                            // 71
    Fixed("MINUTE", 1),                          // 72
    Fixed("SECOND", 1),                          // 73
    Fixed("NOW", 0),                             // 74
    Fixed("AREAS", 1).Classes("VR"),             // 75
    Fixed("ROWS", 1).Classes("VR"),              // 76
    Fixed("COLUMNS", 1).Classes("VR"),           // 77
    Counted("OFFSET", 3, 5).Classes("RRV"),      // 78
    Macro("ABSREF", 2, 2),                       // 79
    Macro("RELREF", 2, 2),                       // 80
    Macro("ARGUMENT", 0, 3),                     // 81
    Counted("SEARCH", 2, 3),                     // 82
    Fixed("TRANSPOSE", 1).Classes("AV"),         // 83
    Macro("ERROR", 1, 2),                        // 84
    Macro("STEP", 0, 0),                         // 85
    Fixed("TYPE", 1),                            // 86
    Macro("ECHO", 0, 1),                         // 87
    Macro("SET.NAME", 1, 2),                     // 88
    Macro("CALLER", 0, 0),                       // 89
    Macro("DEREF", 1, 1),                        // 90
    Macro("WINDOWS", 0, 2),                      // 91
    Macro("SERIES", 4, 5),                       // 92
    Macro("DOCUMENTS", 0, 2),                    // 93
    Macro("ACTIVE.CELL", 0, 0),                  // 94
    Macro("SELECTION", 0, 0),                    // 95
    Macro("RESULT", 0, 1),                       // 96
    Fixed("ATAN2", 2),                           // 97
    Fixed("ASIN", 1),                            // 98
    Fixed("ACOS", 1),                            // 99
    Counted("CHOOSE", 2, kMany).Classes("RVO"),  // 100
    Counted("HLOOKUP", 3, 4).Classes("VVRRV"),   // 101
    Counted("VLOOKUP", 3, 4).Classes("VVRRV"),   // 102
    Macro("LINKS", 0, 2),                        // 103
    Macro("INPUT", 1, 7),                        // 104
    Fixed("ISREF", 1).Classes("VR"),             // 105
    Macro("GET.FORMULA", 1, 1),                  // 106
    Macro("GET.NAME", 1, 2),                     // 107
    Macro("SET.VALUE", 2, 2),                    // 108
    Counted("LOG", 1, 2),                        // 109
    Macro("EXEC", 1, 4),                         // 110
    Fixed("CHAR", 1),                            // 111
    Fixed("LOWER", 1),                           // 112
    Fixed("UPPER", 1),                           // 113
    Fixed("PROPER", 1),                          // 114
    Counted("LEFT", 1, 2),                       // 115
    Counted("RIGHT", 1, 2),                      // 116
    Fixed("EXACT", 2),                           // 117
    Fixed("TRIM", 1),                            // 118
    Fixed("REPLACE", 4),                         // 119
    Counted("SUBSTITUTE", 3, 4),                 // 120
    Fixed("CODE", 1),                            // 121
    Macro("NAMES", 0, 3),                        // 122
    Macro("DIRECTORY", 0, 1),                    // 123
    Counted("FIND", 2, 3),                       // 124
    Counted("CELL", 1, 2).Classes("VVR"),        // 125
    Fixed("ISERR", 1),                           // 126
    Fixed("ISTEXT", 1),                          // 127
    Fixed("ISNUMBER", 1),                        // 128
    Fixed("ISBLANK", 1),                         // 129
    Fixed("T", 1).Classes("VR"),                 // 130
    Fixed("N", 1).Classes("VR"),                 // 131
    Macro("FOPEN", 1, 2),                        // 132
    Macro("FCLOSE", 1, 1),                       // 133
    Macro("FSIZE", 1, 1),                        // 134
    Macro("FREADLN", 1, 1),                      // 135
    Macro("FREAD", 2, 2),                        // 136
    Macro("FWRITELN", 2, 2),                     // 137
    Macro("FWRITE", 2, 2),                       // 138
    Macro("FPOS", 1, 2),                         // 139
    Fixed("DATEVALUE", 1),                       // 140
    Fixed("TIMEVALUE", 1),                       // 141
    Fixed("SLN", 3),                             // 142
    Fixed("SYD", 4),                             // 143
    Counted("DDB", 4, 5),                        // 144
    Macro("GET.DEF", 1, 3),                      // 145
    Macro("REFTEXT", 1, 2),                      // 146
    Macro("TEXTREF", 1, 2),                      // 147
    Counted("INDIRECT", 1, 2).Classes("RV"),     // 148
    Macro("REGISTER", 1, kMany),                 // 149
    Counted("CALL", 1, kMany),                   // 150
    Macro("ADD.BAR", 0, 1),                      // 151
    Macro("ADD.MENU", 2, 4),                     // 152
    Macro("ADD.COMMAND", 3, 5),                  // 153
    Macro("ENABLE.COMMAND", 4, 5),               // 154
    Macro("CHECK.COMMAND", 4, 5),                // 155
    Macro("RENAME.COMMAND", 4, 5),               // 156
    Macro("SHOW.BAR", 0, 1),                     // 157
    Macro("DELETE.MENU", 2, 3),                  // 158
    Macro("DELETE.COMMAND", 3, 4),               // 159
    Macro("GET.CHART.ITEM", 1, 3),               // 160
    Macro("DIALOG.BOX", 1, 1),                   // 161
    Fixed("CLEAN", 1),                           // 162
    Fixed("MDETERM", 1).Classes("VA"),           // 163
    Fixed("MINVERSE", 1).Classes("AA"),          // 164
    Fixed("MMULT", 2).Classes("AA"),             // 165
    Macro("FILES", 0, 1),                        // 166
    Counted("IPMT", 4, 6),                       // 167
    Counted("PPMT", 4, 6),                       // 168
    Counted("COUNTA", 1, kMany).Classes("VR"),   // 169
    Macro("CANCEL.KEY", 0, 2),                   // 170
    Unassigned(),                                // 171
    Unassigned(),                                // 172
    Unassigned(),                                // 173
    Unassigned(),                                // 174
    Macro("INITIATE", 2, 2),                     // 175
    Macro("REQUEST", 2, 2),                      // 176
    Macro("POKE", 3, 3),                         // 177
    Macro("EXECUTE", 2, 2),                      // 178
    Macro("TERMINATE", 1, 1),                    // 179
    Macro("RESTART", 0, 1),                      // 180
    Macro("HELP", 0, 1),                         // 181
    Macro("GET.BAR", 0, 4),                      // 182
    Counted("PRODUCT", 1, kMany).Classes("VR"),  // 183
    Fixed("FACT", 1),                            // 184
    Macro("GET.CELL", 1, 2),                     // 185
    Macro("GET.WORKSPACE", 1, 1),                // 186
    Macro("GET.WINDOW", 1, 2),                   // 187
    Macro("GET.DOCUMENT", 1, 2),                 // 188
    Fixed("DPRODUCT", 3).Classes("VR"),          // 189
    Fixed("ISNONTEXT", 1),                       // 190
    Macro("GET.NOTE", 0, 3),                     // 191
    Macro("NOTE", 0, 4),                         // 192
    Counted("STDEVP", 1, kMany).Classes("VR"),   // 193
    Counted("VARP", 1, kMany).Classes("VR"),     // 194
    Fixed("DSTDEVP", 3).Classes("VR"),           // 195
    Fixed("DVARP", 3).Classes("VR"),             // 196
    Counted("TRUNC", 1, 2),                      // 197
    Fixed("ISLOGICAL", 1),                       // 198
    Fixed("DCOUNTA", 3).Classes("VR"),           // 199
    Macro("DELETE.BAR", 1, 1),                   // 200
    Macro("UNREGISTER", 1, 1),                   // 201
    Unassigned(),                                // 202
    Unassigned(),                                // 203
    Counted("USDOLLAR", 1, 2),                   // 204
    Counted("FINDB", 2, 3),                      // 205
    Counted("SEARCHB", 2, 3),                    // 206
    Fixed("REPLACEB", 4),                        // 207
    Counted("LEFTB", 1, 2),                      // 208
    Counted("RIGHTB", 1, 2),                     // 209
    Fixed("MIDB", 3),                            // 210
    Fixed("LENB", 1),                            // 211
    Fixed("ROUNDUP", 2),                         // 212
    Fixed("ROUNDDOWN", 2),                       // 213
    Fixed("ASC", 1),                             // 214
    Fixed("DBCS", 1),                            // 215
    Counted("RANK", 2, 3).Classes("VVRV"),       // 216
    Unassigned(),                                // 217
    Unassigned(),                                // 218
    Counted("ADDRESS", 2, 5),                    // 219
    Counted("DAYS360", 2, 3),                    // 220
    Fixed("TODAY", 0),                           // 221
    Counted("VDB", 5, 7),                        // 222
    Unassigned(),                                // 223
    Unassigned(),                                // 224
    Unassigned(),                                // 225
    Unassigned(),                                // 226
    Counted("MEDIAN", 1, kMany).Classes("VR"),   // 227
    Counted("SUMPRODUCT", 1, kMany).Classes("VA"),  // 228
    Fixed("SINH", 1),                            // 229
    Fixed("COSH", 1),                            // 230
    Fixed("TANH", 1),                            // 231
    Fixed("ASINH", 1),                           // 232
    Fixed("ACOSH", 1),                           // 233
    Fixed("ATANH", 1),                           // 234
    Fixed("DGET", 3).Classes("VR"),              // 235
    Macro("CREATE.OBJECT", 2, 11),               // 236
    Macro("VOLATILE", 0, 1),                     // 237
    Macro("LAST.ERROR", 0, 0),                   // 238
    Macro("CUSTOM.UNDO", 0, 2),                  // 239
    Macro("CUSTOM.REPEAT", 0, 3),                // 240
    Macro("FORMULA.CONVERT", 2, 5),              // 241
    Macro("GET.LINK.INFO", 2, 4),                // 242
    Macro("TEXT.BOX", 1, 4),                     // 243
    Fixed("INFO", 1),                            // 244
    Macro("GROUP", 0, 0),                        // 245
    Macro("GET.OBJECT", 1, 5),                   // 246
    Counted("DB", 4, 5),                         // 247
    Macro("PAUSE", 0, 1),                        // 248
    Unassigned(),                                // 249
    Macro("RESUME", 0, 1),                       // 250
    Unassigned(),                                // 251
    Fixed("FREQUENCY", 2).Classes("AR"),         // 252
    Macro("ADD.TOOLBAR", 0, 2),                  // 253
    Macro("DELETE.TOOLBAR", 1, 1),               // 254
    Counted("externalflag", 0, kMany),           // 255
    Macro("RESET.TOOLBAR", 1, 1),                // 256
    Macro("EVALUATE", 1, 1),                     // 257
    Macro("GET.TOOLBAR", 1, 2),                  // 258
    Macro("GET.TOOL", 1, 3),                     // 259
    Macro("SPELLING.CHECK", 1, 3),               // 260
    Fixed("ERROR.TYPE", 1),                      // 261
    Macro("APP.TITLE", 0, 1),                    // 262
    Macro("WINDOW.TITLE", 0, 1),                 // 263
    Macro("SAVE.TOOLBAR", 0, 2),                 // 264
    Macro("ENABLE.TOOL", 2, 3),                  // 265
    Macro("PRESS.TOOL", 2, 3),                   // 266
    Counted("REGISTER.ID", 2, 3),                // 267
    Macro("GET.WORKBOOK", 1, 2),                 // 268
    Counted("AVEDEV", 1, kMany).Classes("VR"),   // 269
    Counted("BETADIST", 3, 5),                   // 270
    Fixed("GAMMALN", 1),                         // 271
    Counted("BETAINV", 3, 5),                    // 272
    Fixed("BINOMDIST", 4),                       // 273
    Fixed("CHIDIST", 2),                         // 274
    Fixed("CHIINV", 2),                          // 275
    Fixed("COMBIN", 2),                          // 276
    Fixed("CONFIDENCE", 3),                      // 277
    Fixed("CRITBINOM", 3),                       // 278
    Fixed("EVEN", 1),                            // 279
    Fixed("EXPONDIST", 3),                       // 280
    Fixed("FDIST", 3),                           // 281
    Fixed("FINV", 3),                            // 282
    Fixed("FISHER", 1),                          // 283
    Fixed("FISHERINV", 1),                       // 284
    Fixed("FLOOR", 2),                           // 285
    Fixed("GAMMADIST", 4),                       // 286
    Fixed("GAMMAINV", 3),                        // 287
    Fixed("CEILING", 2),                         // 288
    Fixed("HYPGEOMDIST", 4),                     // 289
    Fixed("LOGNORMDIST", 3),                     // 290
    Fixed("LOGINV", 3),                          // 291
    Fixed("NEGBINOMDIST", 3),                    // 292
    Fixed("NORMDIST", 4),                        // 293
    Fixed("NORMSDIST", 1),                       // 294
    Fixed("NORMINV", 3),                         // 295
    Fixed("NORMSINV", 1),                        // 296
    Fixed("STANDARDIZE", 3),                     // 297
    Fixed("ODD", 1),                             // 298
    Fixed("PERMUT", 2),                          // 299
    Fixed("POISSON", 3),                         // 300
    Fixed("TDIST", 3),                           // 301
    Fixed("WEIBULL", 4),                         // 302
    Fixed("SUMXMY2", 2).Classes("VA"),           // 303
    Fixed("SUMX2MY2", 2).Classes("VA"),          // 304
    Fixed("SUMX2PY2", 2).Classes("VA"),          // 305
    Fixed("CHITEST", 2).Classes("VA"),           // 306
    Fixed("CORREL", 2).Classes("VA"),            // 307
    Fixed("COVAR", 2).Classes("VA"),             // 308
    Fixed("FORECAST", 3).Classes("VVA"),         // 309
    Fixed("FTEST", 2).Classes("VA"),             // 310
    Fixed("INTERCEPT", 2).Classes("VA"),         // 311
    Fixed("PEARSON", 2).Classes("VA"),           // 312
    Fixed("RSQ", 2).Classes("VA"),               // 313
    Fixed("STEYX", 2).Classes("VA"),             // 314
    Fixed("SLOPE", 2).Classes("VA"),             // 315
    Fixed("TTEST", 4).Classes("VAAV"),           // 316
    Counted("PROB", 3, 4).Classes("VAAV"),       // 317
    Counted("DEVSQ", 1, kMany).Classes("VR"),    // 318
    Counted("GEOMEAN", 1, kMany).Classes("VR"),  // 319
    Counted("HARMEAN", 1, kMany).Classes("VR"),  // 320
    Counted("SUMSQ", 1, kMany).Classes("VR"),    // 321
    Counted("KURT", 1, kMany).Classes("VR"),     // 322
    Counted("SKEW", 1, kMany).Classes("VR"),     // 323
    Counted("ZTEST", 2, 3).Classes("VRV"),       // 324
    Fixed("LARGE", 2).Classes("VRV"),            // 325
    Fixed("SMALL", 2).Classes("VRV"),            // 326
    Fixed("QUARTILE", 2).Classes("VRV"),         // 327
    Fixed("PERCENTILE", 2).Classes("VRV"),       // 328
    Counted("PERCENTRANK", 2, 3).Classes("VRV"),  // 329
    Counted("MODE", 1, kMany).Classes("VA"),     // 330
    Fixed("TRIMMEAN", 2).Classes("VRV"),         // 331
    Fixed("TINV", 2),                            // 332
    Unassigned(),                                // 333
    Macro("MOVIE.COMMAND", 0, 3),                // 334
    Macro("GET.MOVIE", 1, 2),                    // 335
    Counted("CONCATENATE", 1, kMany),            // 336
    Fixed("POWER", 2),                           // 337
    Macro("PIVOT.ADD.DATA", 0, kMany),           // 338
    Macro("GET.PIVOT.TABLE", 1, 2),              // 339
    Macro("GET.PIVOT.FIELD", 1, 3),              // 340
    Macro("GET.PIVOT.ITEM", 1, 4),               // 341
    Fixed("RADIANS", 1),                         // 342
    Fixed("DEGREES", 1),                         // 343
    Counted("SUBTOTAL", 2, kMany).Classes("VVR"),  // 344
    Counted("SUMIF", 2, 3).Classes("VRVR"),      // 345
    Fixed("COUNTIF", 2).Classes("VRV"),          // 346
    Fixed("COUNTBLANK", 1).Classes("VR"),        // 347
    Macro("SCENARIO.GET", 1, 2),                 // 348
    Macro("OPTIONS.LISTS.GET", 1, 1),            // 349
    Fixed("ISPMT", 4),                           // 350
    Fixed("DATEDIF", 3),                         // 351
    Fixed("DATESTRING", 1),                      // 352
    Fixed("NUMBERSTRING", 2),                    // 353
    Counted("ROMAN", 1, 2),                      // 354
    Macro("OPEN.DIALOG", 0, 5),                  // 355
    Macro("SAVE.DIALOG", 0, 5),                  // 356
    Macro("VIEW.GET", 1, 2),                     // 357
    FixedThenCounted("GETPIVOTDATA", 2, kMany).Classes("VRRV"),  // 358
    Counted("HYPERLINK", 1, 2),                  // 359
    Fixed("PHONETIC", 1).Classes("VR"),          // 360
    Counted("AVERAGEA", 1, kMany).Classes("VR"),  // 361
    Counted("MAXA", 1, kMany).Classes("VR"),     // 362
    Counted("MINA", 1, kMany).Classes("VR"),     // 363
    Counted("STDEVPA", 1, kMany).Classes("VR"),  // 364
    Counted("VARPA", 1, kMany).Classes("VR"),    // 365
    Counted("STDEVA", 1, kMany).Classes("VR"),   // 366
    Counted("VARA", 1, kMany).Classes("VR"),     // 367
    Fixed("BAHTTEXT", 1),                        // 368
    Fixed("THAIDAYOFWEEK", 1),                   // 369
    Fixed("THAIDIGIT", 1),                       // 370
    Fixed("THAIMONTHOFYEAR", 1),                 // 371
    Fixed("THAINUMSOUND", 1),                    // 372
    Fixed("THAINUMSTRING", 1),                   // 373
    Fixed("THAISTRINGLENGTH", 1),                // 374
    Fixed("ISTHAIDIGIT", 1),                     // 375
    Fixed("ROUNDBAHTDOWN", 1),                   // 376
    Fixed("ROUNDBAHTUP", 1),                     // 377
    Fixed("THAIYEAR", 1),                        // 378
    Counted("RTD", 3, kMany).Classes("AVVR"),    // 379
    Fixed("ISHYPERLINK", 1),                     // 380
    // --- Without a function number -------------------------------------------------------
    // Functions of 2007, stored under their plain names: the conditional aggregates, IFERROR,
    // the cube functions, and the former analysis add-in functions that became built in.
    Counted("IFERROR", 2, 2),
    Counted("SUMIFS", 3, kMany),
    Counted("COUNTIFS", 2, kMany),
    Counted("AVERAGEIF", 2, 3),
    Counted("AVERAGEIFS", 3, kMany),
    Counted("CUBEVALUE", 1, kMany),
    Counted("CUBEMEMBER", 2, 3),
    Counted("CUBEMEMBERPROPERTY", 3, 3),
    Counted("CUBERANKEDMEMBER", 3, 4),
    Counted("CUBEKPIMEMBER", 3, 4),
    Counted("CUBESET", 2, 5),
    Counted("CUBESETCOUNT", 1, 1),
    Counted("ACCRINT", 6, 8),
    Counted("ACCRINTM", 4, 5),
    Counted("AMORDEGRC", 6, 7),
    Counted("AMORLINC", 6, 7),
    Counted("BESSELI", 2, 2),
    Counted("BESSELJ", 2, 2),
    Counted("BESSELK", 2, 2),
    Counted("BESSELY", 2, 2),
    Counted("BIN2DEC", 1, 1),
    Counted("BIN2HEX", 1, 2),
    Counted("BIN2OCT", 1, 2),
    Counted("COMPLEX", 2, 3),
    Counted("CONVERT", 3, 3),
    Counted("COUPDAYBS", 3, 4),
    Counted("COUPDAYS", 3, 4),
    Counted("COUPDAYSNC", 3, 4),
    Counted("COUPNCD", 3, 4),
    Counted("COUPNUM", 3, 4),
    Counted("COUPPCD", 3, 4),
    Counted("CUMIPMT", 6, 6),
    Counted("CUMPRINC", 6, 6),
    Counted("DEC2BIN", 1, 2),
    Counted("DEC2HEX", 1, 2),
    Counted("DEC2OCT", 1, 2),
    Counted("DELTA", 1, 2),
    Counted("DISC", 4, 5),
    Counted("DOLLARDE", 2, 2),
    Counted("DOLLARFR", 2, 2),
    Counted("DURATION", 5, 6),
    Counted("EDATE", 2, 2),
    Counted("EFFECT", 2, 2),
    Counted("EOMONTH", 2, 2),
    Counted("ERF", 1, 2),
    Counted("ERFC", 1, 1),
    Counted("FACTDOUBLE", 1, 1),
    Counted("FVSCHEDULE", 2, 2),
    Counted("GCD", 1, kMany),
    Counted("GESTEP", 1, 2),
    Counted("HEX2BIN", 1, 2),
    Counted("HEX2DEC", 1, 1),
    Counted("HEX2OCT", 1, 2),
    Counted("IMABS", 1, 1),
    Counted("IMAGINARY", 1, 1),
    Counted("IMARGUMENT", 1, 1),
    Counted("IMCONJUGATE", 1, 1),
    Counted("IMCOS", 1, 1),
    Counted("IMDIV", 2, 2),
    Counted("IMEXP", 1, 1),
    Counted("IMLN", 1, 1),
    Counted("IMLOG10", 1, 1),
    Counted("IMLOG2", 1, 1),
    Counted("IMPOWER", 2, 2),
    Counted("IMPRODUCT", 1, kMany),
    Counted("IMREAL", 1, 1),
    Counted("IMSIN", 1, 1),
    Counted("IMSQRT", 1, 1),
    Counted("IMSUB", 2, 2),
    Counted("IMSUM", 1, kMany),
    Counted("INTRATE", 4, 5),
    Counted("ISEVEN", 1, 1),
    Counted("ISODD", 1, 1),
    Counted("LCM", 1, kMany),
    Counted("MDURATION", 5, 6),
    Counted("MROUND", 2, 2),
    Counted("MULTINOMIAL", 1, kMany),
    Counted("NETWORKDAYS", 2, 3),
    Counted("NOMINAL", 2, 2),
    Counted("OCT2BIN", 1, 2),
    Counted("OCT2DEC", 1, 1),
    Counted("OCT2HEX", 1, 2),
    Counted("ODDFPRICE", 8, 9),
    Counted("ODDFYIELD", 8, 9),
    Counted("ODDLPRICE", 7, 8),
    Counted("ODDLYIELD", 7, 8),
    Counted("PRICE", 6, 7),
    Counted("PRICEDISC", 4, 5),
    Counted("PRICEMAT", 5, 6),
    Counted("QUOTIENT", 2, 2),
    Counted("RANDBETWEEN", 2, 2),
    Counted("RECEIVED", 4, 5),
    Counted("SERIESSUM", 4, 4),
    Counted("SQRTPI", 1, 1),
    Counted("TBILLEQ", 3, 3),
    Counted("TBILLPRICE", 3, 3),
    Counted("TBILLYIELD", 3, 3),
    Counted("WEEKNUM", 1, 2),
    Counted("WORKDAY", 2, 3),
    Counted("XIRR", 2, 3),
    Counted("XNPV", 3, 3),
    Counted("YEARFRAC", 2, 3),
    Counted("YIELD", 6, 7),
    Counted("YIELDDISC", 4, 5),
    Counted("YIELDMAT", 5, 6),
    // Functions of 2010 that the file format's second edition took in, stored without a prefix.
    Counted("NETWORKDAYS.INTL", 2, 4),
    Counted("WORKDAY.INTL", 2, 4),
    Counted("ISO.CEILING", 1, 2),
    // Functions added after 2007, stored as _xlfn.NAME. An application that does not know one
    // reads the plain name as an unknown function and computes #NAME?.
    Future("AGGREGATE", 3, kMany),
    Future("BETA.DIST", 4, 6),
    Future("BETA.INV", 3, 5),
    Future("BINOM.DIST", 4, 4),
    Future("BINOM.INV", 3, 3),
    Future("CEILING.PRECISE", 1, 2),
    Future("CHISQ.DIST", 3, 3),
    Future("CHISQ.DIST.RT", 2, 2),
    Future("CHISQ.INV", 2, 2),
    Future("CHISQ.INV.RT", 2, 2),
    Future("CHISQ.TEST", 2, 2),
    Future("CONFIDENCE.NORM", 3, 3),
    Future("CONFIDENCE.T", 3, 3),
    Future("COVARIANCE.P", 2, 2),
    Future("COVARIANCE.S", 2, 2),
    Future("ERF.PRECISE", 1, 1),
    Future("ERFC.PRECISE", 1, 1),
    Future("EXPON.DIST", 3, 3),
    Future("F.DIST", 4, 4),
    Future("F.DIST.RT", 3, 3),
    Future("F.INV", 3, 3),
    Future("F.INV.RT", 3, 3),
    Future("F.TEST", 2, 2),
    Future("FLOOR.PRECISE", 1, 2),
    Future("GAMMA.DIST", 4, 4),
    Future("GAMMA.INV", 3, 3),
    Future("GAMMALN.PRECISE", 1, 1),
    Future("HYPGEOM.DIST", 5, 5),
    Future("LOGNORM.DIST", 4, 4),
    Future("LOGNORM.INV", 3, 3),
    Future("MODE.MULT", 1, kMany),
    Future("MODE.SNGL", 1, kMany),
    Future("NEGBINOM.DIST", 4, 4),
    Future("NORM.DIST", 4, 4),
    Future("NORM.INV", 3, 3),
    Future("NORM.S.DIST", 2, 2),
    Future("NORM.S.INV", 1, 1),
    Future("PERCENTILE.EXC", 2, 2),
    Future("PERCENTILE.INC", 2, 2),
    Future("PERCENTRANK.EXC", 2, 3),
    Future("PERCENTRANK.INC", 2, 3),
    Future("POISSON.DIST", 3, 3),
    Future("QUARTILE.EXC", 2, 2),
    Future("QUARTILE.INC", 2, 2),
    Future("RANK.AVG", 2, 3),
    Future("RANK.EQ", 2, 3),
    Future("STDEV.P", 1, kMany),
    Future("STDEV.S", 1, kMany),
    Future("T.DIST", 3, 3),
    Future("T.DIST.2T", 2, 2),
    Future("T.DIST.RT", 2, 2),
    Future("T.INV", 2, 2),
    Future("T.INV.2T", 2, 2),
    Future("T.TEST", 4, 4),
    Future("VAR.P", 1, kMany),
    Future("VAR.S", 1, kMany),
    Future("WEIBULL.DIST", 4, 4),
    Future("Z.TEST", 2, 3),
    Future("ACOT", 1, 1),
    Future("ACOTH", 1, 1),
    Future("ARABIC", 1, 1),
    Future("BASE", 2, 3),
    Future("BINOM.DIST.RANGE", 3, 4),
    Future("BITAND", 2, 2),
    Future("BITLSHIFT", 2, 2),
    Future("BITOR", 2, 2),
    Future("BITRSHIFT", 2, 2),
    Future("BITXOR", 2, 2),
    Future("CEILING.MATH", 1, 3),
    Future("COMBINA", 2, 2),
    Future("COT", 1, 1),
    Future("COTH", 1, 1),
    Future("CSC", 1, 1),
    Future("CSCH", 1, 1),
    Future("DAYS", 2, 2),
    Future("DECIMAL", 2, 2),
    Future("ENCODEURL", 1, 1),
    Future("FILTERXML", 2, 2),
    Future("FLOOR.MATH", 1, 3),
    Future("FORMULATEXT", 1, 1),
    Future("GAMMA", 1, 1),
    Future("GAUSS", 1, 1),
    Future("IFNA", 2, 2),
    Future("IMCOSH", 1, 1),
    Future("IMCOT", 1, 1),
    Future("IMCSC", 1, 1),
    Future("IMCSCH", 1, 1),
    Future("IMSEC", 1, 1),
    Future("IMSECH", 1, 1),
    Future("IMSINH", 1, 1),
    Future("IMTAN", 1, 1),
    Future("ISFORMULA", 1, 1),
    Future("ISOWEEKNUM", 1, 1),
    Future("MUNIT", 1, 1),
    Future("NUMBERVALUE", 1, 3),
    Future("PDURATION", 3, 3),
    Future("PERMUTATIONA", 2, 2),
    Future("PHI", 1, 1),
    Future("RRI", 3, 3),
    Future("SEC", 1, 1),
    Future("SECH", 1, 1),
    Future("SHEET", 0, 1),
    Future("SHEETS", 0, 1),
    Future("SKEW.P", 1, kMany),
    Future("UNICHAR", 1, 1),
    Future("UNICODE", 1, 1),
    Future("WEBSERVICE", 1, 1),
    Future("XOR", 1, kMany),
    Future("CONCAT", 1, kMany),
    Future("FORECAST.ETS", 3, 6),
    Future("FORECAST.ETS.CONFINT", 3, 7),
    Future("FORECAST.ETS.SEASONALITY", 2, 4),
    Future("FORECAST.ETS.STAT", 3, 6),
    Future("FORECAST.LINEAR", 3, 3),
    Future("IFS", 2, kMany),
    Future("MAXIFS", 3, kMany),
    Future("MINIFS", 3, kMany),
    Future("SWITCH", 3, kMany),
    Future("TEXTJOIN", 3, kMany),
    // The dynamic-array functions and what came with them.
    FutureWorksheet("FILTER", 2, 3),
    FutureWorksheet("SORT", 1, 4),
    Future("SORTBY", 2, kMany),
    Future("UNIQUE", 1, 3),
    Future("SEQUENCE", 1, 4),
    Future("RANDARRAY", 0, 5),
    Future("XLOOKUP", 3, 6),
    Future("XMATCH", 2, 4),
    Future("SINGLE", 1, 1),
    Future("ANCHORARRAY", 1, 1),
    Future("LET", 3, kMany),
    Future("LAMBDA", 1, kMany),
    Future("ISOMITTED", 1, 1),
    Future("MAP", 2, kMany),
    Future("REDUCE", 3, 3),
    Future("SCAN", 3, 3),
    Future("MAKEARRAY", 3, 3),
    Future("BYROW", 2, 2),
    Future("BYCOL", 2, 2),
    Future("TEXTBEFORE", 2, 6),
    Future("TEXTAFTER", 2, 6),
    Future("TEXTSPLIT", 2, 6),
    Future("VSTACK", 1, kMany),
    Future("HSTACK", 1, kMany),
    Future("TOROW", 1, 3),
    Future("TOCOL", 1, 3),
    Future("WRAPROWS", 2, 3),
    Future("WRAPCOLS", 2, 3),
    Future("TAKE", 2, 3),
    Future("DROP", 2, 3),
    Future("CHOOSEROWS", 2, kMany),
    Future("CHOOSECOLS", 2, kMany),
    Future("EXPAND", 2, 4),
    Future("ARRAYTOTEXT", 1, 2),
    Future("VALUETOTEXT", 1, 2),
    Future("FIELDVALUE", 2, 2),
    Future("STOCKHISTORY", 2, 11),
    Future("IMAGE", 1, 5),
    Future("GROUPBY", 3, 8),
    Future("PIVOTBY", 4, 11),
    Future("PERCENTOF", 2, 2),
    Future("TRIMRANGE", 1, 3),
    Future("REGEXTEST", 2, 3),
    Future("REGEXEXTRACT", 2, 4),
    Future("REGEXREPLACE", 3, 5),
    Future("TRANSLATE", 1, 3),
    Future("DETECTLANGUAGE", 1, 1),
});

// Catches a numbered row added or removed before this point, because ISHYPERLINK would then shift
// away from position kFunctionCount - 1. It checks that one slot only, so the per-row number
// comments are what keep the other positions in line.
static_assert(kFunctions[kFunctionCount - 1].name == "ISHYPERLINK",
              "the numbered functions come first, one per function number");

// Converts one row into the public description. The caller passes a position below
// kFunctions.size(), because std::array indexing is not bounds-checked.
BuiltinFunction ToFunction(std::size_t position) {
  // A reference into the constexpr table; the string_views copied from it point at static storage
  // and stay valid for the program's life.
  const FunctionEntry& entry = kFunctions[position];
  // Both optional fields start empty, and the two checks below fill them only when they apply. The
  // remaining fields are copied straight from the row.
  BuiltinFunction function{entry.name,   entry.prefix,        std::nullopt,
                           std::nullopt, entry.minArguments,  entry.maxArguments,
                           entry.kind,   entry.operandClasses};
  // Only rows in the numbered block get a function number, and it is their table position. ROUND
  // at 27 gets 27; IFERROR, after the block, gets none.
  if (position < kFunctionCount) function.number = static_cast<uint16_t>(position);
  // Only Fixed and FixedThenCounted rows pass this check. ROUND gets fixed count 2, and SUM
  // (Counted) keeps it empty.
  if (entry.fixedArgumentCount != kNoFixedCount) {
    // The value is 0 or more here because the sentinel was ruled out, so the narrowing cast keeps
    // it unchanged.
    function.fixedArgumentCount = static_cast<uint8_t>(entry.fixedArgumentCount);
  }
  // Returned by value; nothing in it refers back to the row except through the string_views.
  return function;
}

// Decides which positions count as real functions for both ByName and AllFunctions, so the two
// always skip the same slots. FunctionInfo does not consult it.
bool IsFunction(std::size_t position) {
  // Unassigned slots fail on the empty name, and position kAddInFunction is excluded even though
  // its row has a name.
  return !kFunctions[position].name.empty() && position != kAddInFunction;
}

// Table positions ordered by name, for FindFunction; built once.
const std::vector<uint16_t>& ByName() {
  // A function-local static, so the lambda runs once, on the first call, and the C++ runtime makes
  // that first initialisation safe if several threads call at once. Later calls return the same
  // vector.
  static const std::vector<uint16_t> order = [] {
    // uint16_t positions are enough because the whole table is well under 65536 rows.
    std::vector<uint16_t> positions;
    // Walks every row, numbered and unnumbered alike, so FindFunction covers both blocks.
    for (std::size_t i = 0; i < kFunctions.size(); ++i) {
      // Leaves out the same positions as AllFunctions.
      if (IsFunction(i)) positions.push_back(static_cast<uint16_t>(i));
    }
    // Orders by byte-wise string_view comparison. That is exactly the order the lower_bound in
    // FindFunction assumes, so the two comparisons must stay the same.
    std::sort(positions.begin(), positions.end(),
              [](uint16_t a, uint16_t b) { return kFunctions[a].name < kFunctions[b].name; });
    // Returned by value into the static, and built only once.
    return positions;
  }();
  // A reference to the static; callers must not expect it to change after the first call.
  return order;
}

}  // namespace

// The return class of a call is the first letter of operandClasses. With no classes it is 'V'. For
// IF ("RVO") it is 'R', for TRANSPOSE ("AV") 'A', and for ROUND (no classes) 'V'.
char ReturnClass(const BuiltinFunction& function) {
  // front() is reached only when the string is non-empty, so an empty string never indexes out of
  // range.
  return function.operandClasses.empty() ? 'V' : function.operandClasses.front();
}

// argument is 0-based. Character 0 of operandClasses is the return class, so argument i reads
// character i + 1, and arguments past the end reuse the last character. An 'O' is returned as it
// is; this function does not work out the call's own class.
char ArgumentClass(const BuiltinFunction& function, std::size_t argument) {
  const std::string_view classes = function.operandClasses;
  // An empty or single-letter string names no argument classes, so every argument is 'V'. This
  // also keeps a lone return class from being read as an argument class.
  if (classes.size() < 2) return 'V';
  // The clamp makes the last letter repeat. SUM ("VR"): argument 0 reads index 1, 'R', and
  // argument 5 reads min(6, 1) = 1, also 'R'. IF ("RVO"): argument 0 is 'V', argument 1 is 'O',
  // and argument 2 reads min(3, 2) = 2, 'O'.
  return classes[std::min(argument + 1, classes.size() - 1)];
}

BuiltinFunction FunctionInfo(uint16_t index) {
  // Numbers at or past kFunctionCount yield a default-constructed BuiltinFunction rather than an
  // entry from the unnumbered part of the table.
  if (index >= kFunctionCount) return {};
  // index is below kFunctionCount here, and so within the table, which meets ToFunction's
  // precondition.
  return ToFunction(index);
}

// Lists every real function in table order, not name order: the numbered block by number first,
// then the unnumbered rows as written. The vector is rebuilt on every call.
std::vector<BuiltinFunction> AllFunctions() {
  std::vector<BuiltinFunction> functions;
  // Scans the whole table, so unnumbered entries are included, each with no number.
  for (std::size_t i = 0; i < kFunctions.size(); ++i) {
    // Uses the same filter as ByName, so this list and the names FindFunction can find come from
    // the same positions.
    if (IsFunction(i)) functions.push_back(ToFunction(i));
  }
  // Each element is an independent copy, so callers may change or reorder the result freely.
  return functions;
}

// Case-insensitive exact lookup by bare name. "sum" and "Sum" both find SUM, and "get.cell" finds
// GET.CELL. A name with a prefix such as "_xlfn.IFNA", an empty name and an unknown name all
// return nullopt.
std::optional<BuiltinFunction> FindFunction(std::string_view name) {
  // Copies the query so it can be upper-cased without touching the caller's view.
  std::string upper(name);
  // Only ASCII a-z are mapped. Every other byte, including '.', '_' and digits, is kept, which
  // matches the upper-case ASCII names in the table.
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  // The first call builds the sorted index; later calls reuse it.
  const std::vector<uint16_t>& order = ByName();
  // A binary search over positions sorted by name. The comparator compares the row's string_view
  // with the upper-cased std::string using the same byte order as the sort in ByName, so the
  // search is valid.
  const auto found = std::lower_bound(
      order.begin(), order.end(), upper,
      [](uint16_t position, const std::string& key) { return kFunctions[position].name < key; });
  // lower_bound returns the first position whose name is not less than the key, so an exact match
  // is needed as well. For "SUMX", the search lands on the first name not less than it, which is
  // not equal to "SUMX", so the result is nullopt.
  if (found == order.end() || kFunctions[*found].name != upper) return std::nullopt;
  // The match is turned into a full description, so it carries a number only if the name lies in
  // the numbered block.
  return ToFunction(*found);
}

}  // namespace kendor::formula
