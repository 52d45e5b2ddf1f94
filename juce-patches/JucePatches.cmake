# Applies the patches in this folder to a copy of the framework's modules in the build folder
# (never to the installed modules) and points the plug-in's wrappers at the patched copy. Runs at
# configure time; a patch that no longer applies stops the configuration with patch's own words.
set(BREVANE_PATCHED_MODULES "${CMAKE_BINARY_DIR}/juce-patched")

function(brevane_patch_juce)
    set(patch_dir "${CMAKE_SOURCE_DIR}/juce-patches")
    # The module files the patches change; the framework ships them with CRLF line ends, the
    # patches are written against LF.
    set(touched
        juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
        juce_audio_processors/format_types/juce_VST3Common.h
        juce_audio_plugin_client/Standalone/juce_StandaloneFilterApp.cpp
        juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h)
    set(copied_as_is
        juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp
        juce_audio_plugin_client/juce_audio_plugin_client_Standalone.cpp)
    set(patches vst3-wrapper.patch standalone-window.patch)

    find_program(PATCH_PROGRAM patch REQUIRED)
    set(work "${CMAKE_BINARY_DIR}/juce-patched-work")
    file(REMOVE_RECURSE "${work}")
    # The copies keep the modules' layout; everything else they include is the installed modules'.
    foreach(file IN LISTS touched copied_as_is)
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
            message(FATAL_ERROR "juce-patches/${patch} does not apply to ${JUCE_MODULES_DIR}:\n${output}")
        endif()
        set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_dir}/${patch}")
    endforeach()
    # Only files whose text changed are replaced, so a reconfigure rebuilds nothing needlessly.
    file(GLOB_RECURSE copied RELATIVE "${work}" "${work}/*")
    foreach(file IN LISTS copied)
        get_filename_component(folder "${BREVANE_PATCHED_MODULES}/${file}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(COPY_FILE "${work}/${file}" "${BREVANE_PATCHED_MODULES}/${file}" ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE "${work}")

    foreach(format VST3 Standalone)
        set_property(TARGET juce_audio_plugin_client_${format} PROPERTY INTERFACE_SOURCES
                     "${BREVANE_PATCHED_MODULES}/juce_audio_plugin_client/juce_audio_plugin_client_${format}.cpp")
    endforeach()
endfunction()
