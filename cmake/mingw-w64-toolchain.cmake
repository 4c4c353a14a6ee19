# Cross toolchain: Debian's MinGW-w64 (posix threading model) building 64-bit
# Windows programs on Linux. Used automatically by the top-level CMakeLists.txt.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TERVANE_MINGW_TRIPLE x86_64-w64-mingw32)

# The -posix variants provide std::thread, std::mutex and std::condition_variable.
set(CMAKE_C_COMPILER   ${TERVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TERVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${TERVANE_MINGW_TRIPLE}-windres)

# Look for libraries and headers only in the MinGW sysroot, programs only on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TERVANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# Test programs (and anything else run at ctest time) run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-emulator.sh)

# nlohmann/json is header-only and lives in the host's /usr/include/nlohmann.
# The host include folder must not be put on the cross include path (its C
# library headers would shadow MinGW's), so cmake/NlohmannJson.cmake mirrors
# only the nlohmann/ folder into the build tree and offers the interface
# target `nlohmann_json_headers` (alias nlohmann_json::nlohmann_json).
set(TERVANE_NLOHMANN_DIR /usr/include/nlohmann CACHE PATH
    "Host folder holding nlohmann/json.hpp and its siblings")

# Release builds use -O2 (CMake's own default would be -O3).
set(CMAKE_C_FLAGS_RELEASE_INIT   "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-O2 -DNDEBUG")
