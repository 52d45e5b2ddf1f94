# Our own sources build warning-free with -Wall -Wextra. The JUCE module sources that the
# plug-in's shared-code target compiles are left with their own flags.
function(brevane_warnings)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra")
endfunction()

# Re-export the include directories and definitions of the plug-in's shared-code target, so
# tools and tests link its one compiled copy of the JUCE modules instead of building another.
function(brevane_use_plugin_code target)
    target_link_libraries(${target} PRIVATE Brevane)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Brevane,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Brevane,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:Brevane,COMPILE_OPTIONS>)
endfunction()
