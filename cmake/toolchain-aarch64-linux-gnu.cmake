# Cross build for Linux on arm64 with Debian's aarch64-linux-gnu compiler and the arm64 libraries
# installed beside the amd64 ones (multiarch; scripts/install-deps-arm64.sh). The JUCE modules are
# sources, so the amd64 package's CMake config serves (pass JUCE_DIR; scripts/build.sh --arm64
# does). Programs the build runs (the LV2 Turtle helper, the test discovery, the tests) run under
# qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")
# The arm64 C library and loader are the multiarch ones (libc6:arm64), so qemu needs no -L.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
