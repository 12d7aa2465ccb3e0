# The formula decompiler's tests; kendor_formula is the application's formula parser, the
# oracle that every decompiled formula must satisfy.
kendor_add_test(formula_decompiler_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/formula_decompiler_test.cpp
  LIBS kendor_ombrel_core kendor_formula)

# Every formula of the shared corpus's intact workbooks; the streams are copied out by xlrd.
kendor_add_test(formula_corpus_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/formula_corpus_test.cpp
  LIBS kendor_ombrel_core kendor_formula
  LABELS corpus)
target_compile_definitions(formula_corpus_test PRIVATE
  KENDOR_FORMULA_STREAMS_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/formula_corpus_streams.py")
