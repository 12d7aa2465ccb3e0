# Warnings and sanitizers shared by every target of the project.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
                    -Wformat=2 -Wimplicit-fallthrough)

if(KENDOR_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KENDOR_BUILD_FUZZERS needs clang++ (CXX=clang++ CC=clang)")
  endif()
  # Coverage feedback for libFuzzer in every library the targets link.
  add_compile_options(-fsanitize=fuzzer-no-link)
  set(KENDOR_SANITIZE ON)
endif()

if(KENDOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Links an engine shared library so that only its entry points are exported.
function(kendor_engine_library target)
  set_target_properties(${target} PROPERTIES
    PREFIX "lib"
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/engine_frame/engine_exports.map)
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/engine_frame/engine_exports.map
    -Wl,--exclude-libs,ALL -Wl,--no-undefined)
endfunction()
