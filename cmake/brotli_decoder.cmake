# The Brotli decoder for the Windows cross build, compiled from Debian's brotli source package
# (scripts/deps/fetch-brotli-source puts it under out/cache/brotli). Defines qelto_brotlidec:
# c/common and c/dec as one static library, with the public headers of c/include.
set(QELTO_BROTLI_SOURCE_DIR "" CACHE PATH
    "Brotli's unpacked sources (empty: the newest under out/cache/brotli)")
set(brotli_root "${QELTO_BROTLI_SOURCE_DIR}")
if(NOT brotli_root)
  file(GLOB brotli_candidates LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/out/cache/brotli/brotli-*")
  list(FILTER brotli_candidates INCLUDE REGEX "/brotli-[0-9][^/]*$")
  list(SORT brotli_candidates COMPARE NATURAL ORDER DESCENDING)
  list(GET brotli_candidates 0 brotli_root)
endif()
if(NOT brotli_root OR NOT EXISTS "${brotli_root}/c/dec/decode.c")
  message(FATAL_ERROR "No Brotli sources for the cross build: run scripts/install-deps, which "
                      "fetches Debian's brotli source package into out/cache/brotli, or set "
                      "QELTO_BROTLI_SOURCE_DIR")
endif()
message(STATUS "Brotli decoder from ${brotli_root}")

file(GLOB brotli_sources "${brotli_root}/c/common/*.c" "${brotli_root}/c/dec/*.c")
add_library(qelto_brotlidec STATIC ${brotli_sources})
target_include_directories(qelto_brotlidec SYSTEM PUBLIC "${brotli_root}/c/include")
set_target_properties(qelto_brotlidec PROPERTIES C_STANDARD 99 C_EXTENSIONS ON)
