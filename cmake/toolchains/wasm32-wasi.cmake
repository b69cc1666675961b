# WebAssembly (wasm32-wasi) with Debian's clang, lld, wasi-libc and libc++
# for wasm32. The engine takes its portable code there. Programs run under
# Node's WASI (wasi-run.mjs beside this file), which sees the host's files at the same
# paths.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# The release's clang with the wasm32 libraries (scripts/lib.sh's
# wasm_clang): as given, in the cache or the environment, else the newest
# installed.
if(NOT QUENLITH_WASM_CLANG AND DEFINED ENV{QUENLITH_WASM_CLANG})
  set(QUENLITH_WASM_CLANG $ENV{QUENLITH_WASM_CLANG})
endif()
if(NOT QUENLITH_WASM_CLANG)
  foreach(version RANGE 30 14 -1)
    if(EXISTS /usr/bin/clang++-${version} AND EXISTS /usr/lib/llvm-${version}/lib)
      set(QUENLITH_WASM_CLANG ${version})
      break()
    endif()
  endforeach()
endif()
set(QUENLITH_WASM_CLANG "${QUENLITH_WASM_CLANG}" CACHE STRING "The version of clang that builds for wasm32-wasi")
set(CMAKE_C_COMPILER clang-${QUENLITH_WASM_CLANG})
set(CMAKE_CXX_COMPILER clang++-${QUENLITH_WASM_CLANG})
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# libc++ for wasm32 has no exceptions and no threads; GoogleTest, built from
# its source for the tests, then neither throws nor redirects its streams.
set(CMAKE_C_FLAGS_INIT "-fno-exceptions")
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -DGTEST_HAS_STREAM_REDIRECTION=0")
set(CMAKE_CROSSCOMPILING_EMULATOR node --no-warnings ${CMAKE_CURRENT_LIST_DIR}/wasi-run.mjs)
