# Cross-compiles for 64-bit Windows with mingw-w64 (posix threads) and runs the tests under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the executables need no mingw DLL beside them. The main thread reserves 1 MiB of
# stack, as Windows' own tools do (mingw's linker default is 2 MiB).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--stack,1048576")

# Link options of the product executable, a GUI-subsystem program. Its entry point is the shell's
# portable `int main()`, so no -municode (which would ask for wmain); the layer reads the wide
# command line itself. Test programs stay console programs so their output reaches the terminal.
set(QELTO_WINDOWS_GUI_LINK_OPTIONS -mwindows)

# Tests run under Wine, through a wrapper that points it at the build tree's own prefix (never the
# user's ~/.wine) and at the tests' own X server; tests/windows/CMakeLists.txt sets both up.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../../tests/windows/wine_run.sh")
