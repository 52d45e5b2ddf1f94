# Run by CPack after it has made the Debian package (CPACK_POST_BUILD_SCRIPTS). CPack gives a
# package postinst and postrm scripts that run ldconfig whenever it holds a shared object in or
# right under /usr/lib; the CLAP plug-in (/usr/lib/clap/Brevane.clap) is one. The plug-ins are
# loaded by hosts from their own folders, never through the linker's cache, so the scripts do
# nothing useful (lintian: maintscript-calls-ldconfig). The package is rebuilt without them; the
# package has no maintainer scripts of its own.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    set(tree "${package}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    foreach(script postinst postrm)
        # Only CPack's own ldconfig scripts go; anything else would be kept.
        if(EXISTS "${tree}/DEBIAN/${script}")
            file(READ "${tree}/DEBIAN/${script}" text)
            string(REGEX REPLACE "[ \t\r\n]+" " " flat "${text}")
            if(flat MATCHES "^#!/bin/sh set -e if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then ldconfig fi ?$")
                file(REMOVE "${tree}/DEBIAN/${script}")
            endif()
        endif()
    endforeach()
    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b "${tree}" "${package}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endforeach()
