# The formula decompiler's sources, for kendor_ombrel_core: include() this file and add
# ${KENDOR_FORMULA_DECOMPILER_SOURCES} to the library.
set(KENDOR_FORMULA_DECOMPILER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/formula_byte_cursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formula_decompiler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formula_expression.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formula_text.cpp)
