# The formula decompiler's tests; kendor_formula is the application's formula parser, the
# oracle that every decompiled formula must satisfy.
kendor_add_test(formula_decompiler_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/formula_decompiler_test.cpp
  LIBS kendor_ombrel_core kendor_formula)
