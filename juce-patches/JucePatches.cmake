# Applies the patches for the framework's own version (juce-patches/<JUCE_VERSION>/*.patch) to a
# copy of its plug-in client module (and of any other module file a patch names) in the build
# folder, never to the installed modules, and points the VST3 and standalone wrappers at the copy
# (the LV2 is a layer of our own, lv2/). Runs at configure time. A framework version without a patch set, or a patch that no longer applies,
# stops the configuration: the wrappers are never built half-patched.
set(BREVANE_PATCHED_MODULES "${CMAKE_BINARY_DIR}/juce-patched")

function(brevane_patch_juce)
    set(patch_dir "${CMAKE_SOURCE_DIR}/juce-patches/${JUCE_VERSION}")
    file(GLOB patches RELATIVE "${patch_dir}" "${patch_dir}/*.patch")
    if(NOT patches)
        file(GLOB known LIST_DIRECTORIES true RELATIVE "${CMAKE_SOURCE_DIR}/juce-patches" "${CMAKE_SOURCE_DIR}/juce-patches/*")
        list(FILTER known INCLUDE REGEX "^[0-9]+\\.[0-9]+\\.[0-9]+$")
        list(JOIN known ", " known)
        message(FATAL_ERROR "The framework found is JUCE ${JUCE_VERSION} (${JUCE_MODULES_DIR}), and juce-patches/ has "
                            "patches for JUCE ${known} only. The plug-in's wrappers need their mends for each version "
                            "(juce-patches/README.md says which and why); build with one of those versions, or port "
                            "the patches to this one into juce-patches/${JUCE_VERSION}/.")
    endif()
    list(SORT patches)

    # The plug-in client module is copied whole, so its files find their neighbours as in the
    # installed module; any other module file a patch changes is copied on its own. The
    # framework ships CRLF line ends, the patches are written against LF.
    file(GLOB_RECURSE files RELATIVE "${JUCE_MODULES_DIR}" "${JUCE_MODULES_DIR}/juce_audio_plugin_client/*")
    foreach(patch IN LISTS patches)
        file(STRINGS "${patch_dir}/${patch}" targets REGEX "^\\+\\+\\+ b/")
        foreach(target IN LISTS targets)
            string(REGEX REPLACE "^\\+\\+\\+ b/([^\t ]+).*" "\\1" target "${target}")
            list(APPEND files "${target}")
        endforeach()
        set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_dir}/${patch}")
    endforeach()
    list(REMOVE_DUPLICATES files)

    find_program(PATCH_PROGRAM patch REQUIRED)
    set(work "${CMAKE_BINARY_DIR}/juce-patched-work")
    file(REMOVE_RECURSE "${work}")
    foreach(file IN LISTS files)
        file(READ "${JUCE_MODULES_DIR}/${file}" text)
        string(REPLACE "\r\n" "\n" text "${text}")
        file(WRITE "${work}/${file}" "${text}")
    endforeach()
    foreach(patch IN LISTS patches)
        execute_process(COMMAND "${PATCH_PROGRAM}" -p1 --batch --forward --no-backup-if-mismatch
                                -i "${patch_dir}/${patch}"
                        WORKING_DIRECTORY "${work}" RESULT_VARIABLE result OUTPUT_VARIABLE output
                        ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "juce-patches/${JUCE_VERSION}/${patch} does not apply to ${JUCE_MODULES_DIR}:\n${output}")
        endif()
    endforeach()
    # Only files whose text changed are replaced, so a reconfigure rebuilds nothing needlessly.
    foreach(file IN LISTS files)
        get_filename_component(folder "${BREVANE_PATCHED_MODULES}/${file}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(COPY_FILE "${work}/${file}" "${BREVANE_PATCHED_MODULES}/${file}" ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE "${work}")

    # The wrappers compile from the copy, and find the copy's headers before the installed ones.
    foreach(format VST3 Standalone)
        set_property(TARGET juce_audio_plugin_client_${format} PROPERTY INTERFACE_SOURCES
                     "${BREVANE_PATCHED_MODULES}/juce_audio_plugin_client/juce_audio_plugin_client_${format}.cpp")
        get_property(includes TARGET juce_audio_plugin_client_${format} PROPERTY INTERFACE_INCLUDE_DIRECTORIES)
        set_property(TARGET juce_audio_plugin_client_${format} PROPERTY INTERFACE_INCLUDE_DIRECTORIES
                     "${BREVANE_PATCHED_MODULES}" ${includes})
    endforeach()
endfunction()
