# The Debian package: `cpack -G DEB` in the build folder makes brevane_<version>_<arch>.deb (amd64,
# or arm64 in a cross build for arm64: the architecture follows the target) with
# the VST3 and LV2 bundles and the CLAP under /usr/lib, the VST3 presets where hosts search shared presets,
# the standalone application as /usr/bin/brevane (desktop entry, icon, man page), brevane-render
# (man page) and /usr/share/doc/brevane. Only the "package" component goes in: the "plugins"
# component installs into the building user's home and has no place in a package.
set(BREVANE_ARTEFACTS "${CMAKE_BINARY_DIR}/plugin/Brevane_artefacts/$<CONFIG>")
set(BREVANE_PACKAGING "${CMAKE_SOURCE_DIR}/packaging")

install(DIRECTORY "${BREVANE_ARTEFACTS}/VST3/Brevane.vst3" DESTINATION lib/vst3 COMPONENT package)
install(DIRECTORY "${BREVANE_ARTEFACTS}/LV2/Brevane.lv2" DESTINATION lib/lv2 COMPONENT package)
install(FILES "${BREVANE_ARTEFACTS}/CLAP/Brevane.clap" DESTINATION lib/clap COMPONENT package)
install(DIRECTORY "${BREVANE_ARTEFACTS}/VST3-presets/Kestrune" DESTINATION share/vst3/presets COMPONENT package)
install(PROGRAMS "${BREVANE_ARTEFACTS}/Standalone/Brevane" DESTINATION bin RENAME brevane COMPONENT package)
install(TARGETS brevane-render RUNTIME DESTINATION bin COMPONENT package)
install(FILES "${BREVANE_PACKAGING}/brevane.desktop" DESTINATION share/applications COMPONENT package)
install(FILES "${BREVANE_PACKAGING}/brevane.png" DESTINATION share/icons/hicolor/256x256/apps COMPONENT package)
# The smaller sizes menus, panels and task bars ask for, made from the 256 pixel icon.
foreach(size 16 22 24 32 48 64 128)
    install(FILES "${BREVANE_PACKAGING}/icons/brevane-${size}.png" DESTINATION share/icons/hicolor/${size}x${size}/apps
            RENAME brevane.png COMPONENT package)
endforeach()
install(FILES "${BREVANE_PACKAGING}/copyright" DESTINATION share/doc/brevane COMPONENT package)
install(FILES "${CMAKE_SOURCE_DIR}/docs/manual.html" DESTINATION share/doc/brevane COMPONENT package)

# Man pages and the changelog compressed as Debian wants them (gzip -9n: no name, no time stamp).
foreach(source brevane.1 brevane-render.1 changelog)
    set(compressed "${CMAKE_BINARY_DIR}/packaging/${source}.gz")
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/packaging")
    execute_process(COMMAND gzip -9n -c "${BREVANE_PACKAGING}/${source}"
                    OUTPUT_FILE "${compressed}" COMMAND_ERROR_IS_FATAL ANY)
    if(source STREQUAL "changelog")
        install(FILES "${compressed}" DESTINATION share/doc/brevane COMPONENT package)
    else()
        install(FILES "${compressed}" DESTINATION share/man/man1 COMPONENT package)
    endif()
endforeach()

# The plug-ins' shared objects are installed as files of their bundles, and the standalone
# application as a renamed program, none of which CPack strips.
install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(GLOB_RECURSE objects \"\${root}/lib/vst3/Brevane.vst3/*.so\" \"\${root}/lib/lv2/Brevane.lv2/*.so\"
                              \"\${root}/lib/clap/Brevane.clap\"
                              \"\${root}/bin/brevane\")
    foreach(object \${objects})
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note \"\${object}\")
    endforeach()"
    COMPONENT package)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brevane)
set(CPACK_PACKAGE_VENDOR Kestrune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo widener plug-in (VST3, LV2, CLAP) and standalone application")
set(CPACK_PACKAGE_DESCRIPTION "Brevane widens or narrows stereo audio under one Width control, on the whole
band or on one of four bands, while the mono fold-down stays exactly as it
was. The widening is done by a small recurrent network whose weights follow
the controls sample by sample, so automation never clicks.

This package holds the VST3, LV2 and CLAP plug-ins, the standalone application,
the brevane-render command for rendering files and batches, and the
factory presets for hosts' preset menus.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kestrune <support@kestrune.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kestrune.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The target's architecture, not the building machine's.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL package)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/cmake/DebWithoutLdconfig.cmake")
include(CPack)
