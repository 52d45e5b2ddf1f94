# What differs when the tree is built for 64-bit Windows (cmake/toolchain-mingw-w64.cmake): the
# libraries come from BREVANE_WINDOWS_LIBS (scripts/windows/build-libs.sh), never from Linux.
if(NOT BREVANE_WINDOWS_LIBS OR NOT EXISTS "${BREVANE_WINDOWS_LIBS}/lib/pkgconfig")
    message(FATAL_ERROR "BREVANE_WINDOWS_LIBS must name the Windows libraries (scripts/windows/build-libs.sh prints it)")
endif()

# The framework's CMake config lives under the build machine's multiarch folder, which the cross
# build's search does not visit (its modules are sources, its juceaide a build-machine program).
if(NOT JUCE_DIR)
    file(GLOB juce_configs /usr/lib/*-linux-gnu/cmake/JUCE-*/JUCEConfig.cmake)
    list(GET juce_configs 0 juce_config)
    get_filename_component(JUCE_DIR "${juce_config}" DIRECTORY)
    set(JUCE_DIR "${JUCE_DIR}" CACHE PATH "The framework's CMake config" FORCE)
endif()

# pkg-config sees only the Windows libraries' .pc files; the Linux ones would link Linux objects.
set(ENV{PKG_CONFIG_LIBDIR} "${BREVANE_WINDOWS_LIBS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Debian's nlohmann_json config adds /usr/include (the Linux headers) to every target using it;
# the library is headers only, copied into the Windows libraries' folder.
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${BREVANE_WINDOWS_LIBS}/include")

# Static FLAC: its headers otherwise declare the functions as DLL imports.
add_compile_definitions(FLAC__NO_DLL)

# Debian's framework has its bundled zlib, libpng and libjpeg removed; on Linux its CMake links the
# system's, on Windows nothing. The graphics module gets the Windows builds (after the framework's
# config is read: brevane_link_windows_images()).
function(brevane_link_windows_images)
    set(lib "${BREVANE_WINDOWS_LIBS}/lib")
    target_include_directories(juce_graphics INTERFACE "${BREVANE_WINDOWS_LIBS}/include")
    target_link_libraries(juce_graphics INTERFACE "${lib}/libpng16.a" "${lib}/libjpeg.a" "${lib}/libz.a")
endfunction()

# pkg-config's results are cached: a new libraries folder (other versions) must be looked up again.
if(NOT "${BREVANE_WINDOWS_LIBS}" STREQUAL "${BREVANE_WINDOWS_LIBS_SEEN}")
    get_cmake_property(cached CACHE_VARIABLES)
    foreach(variable IN LISTS cached)
        if(variable MATCHES "^(__pkg_config_checked_|pkgcfg_lib_)")
            unset(${variable} CACHE)
        endif()
    endforeach()
    set(BREVANE_WINDOWS_LIBS_SEEN "${BREVANE_WINDOWS_LIBS}" CACHE INTERNAL "")
endif()

# The tests' framework from Debian's googletest sources (the Linux package has only Linux objects).
function(brevane_windows_gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL) # makes GTest::gtest
endfunction()
