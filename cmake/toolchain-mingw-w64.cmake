# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads, for std::thread and
# std::mutex). Everything is linked statically, so the artefacts need no DLL beyond Windows' own.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake \
#         -DBREVANE_WINDOWS_LIBS=/var/cache/brevane-windows-libs/<key>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BREVANE_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${BREVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BREVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BREVANE_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw sysroot and our folder of Windows libraries, never
# from the Linux system; programs (the compilers, makensis) from the Linux system.
set(CMAKE_FIND_ROOT_PATH /usr/${BREVANE_MINGW_TRIPLE})
if(BREVANE_WINDOWS_LIBS)
    list(APPEND CMAKE_FIND_ROOT_PATH "${BREVANE_WINDOWS_LIBS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The framework, Eigen (headers) and their CMake configs are found on the Linux system.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# GCC bug 54412: on Win64 the stack is only 16-byte aligned, yet GCC may spill AVX registers with
# aligned moves; the assembler turns them into unaligned ones.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
# Without -static, libgcc_s_seh-1.dll and libstdc++-6.dll would have to travel with every binary.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Run target programs (post-build steps, test discovery) through Wine.
find_program(BREVANE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(BREVANE_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${BREVANE_WINE})
endif()
