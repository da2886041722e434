# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (POSIX threads flavour,
# which std::thread and std::mutex need). Test programs run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KERB_MINGW_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KERB_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KERB_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KERB_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KERB_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the .exe runs without the compiler's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Through a wrapper that repeats a run only when the host's loader, not the
# program, failed as Wine exited (see scripts/wine-run).
find_program(KERB_WINE NAMES wine wine64)
if(KERB_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
endif()
