# `cmake --build build-windows --target brevane-windows-package`: the installer and the zip of the
# Windows artefacts in build-windows/package/ (packaging/windows/package.sh).
find_program(MAKENSIS_PROGRAM makensis REQUIRED)
add_custom_target(brevane-windows-package
    COMMAND bash "${CMAKE_SOURCE_DIR}/packaging/windows/package.sh" "${CMAKE_BINARY_DIR}" "${PROJECT_VERSION}"
    DEPENDS Brevane_VST3 Brevane_CLAP Brevane_Standalone brevane-render
    VERBATIM)
