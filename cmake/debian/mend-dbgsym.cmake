# Run by CPack after it has made the packages (CPACK_POST_BUILD_SCRIPTS): mends the debug symbols
# package, which CPack writes with the absolute paths of its staging directory in md5sums and
# without documentation. The md5sums name the files as installed, the package's documentation
# directory points at that of the package it belongs to (as in Debian's own debug packages), and
# the package is built anew with dpkg-deb (quick compression, for the debug files are large).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.ddeb$")
        continue()
    endif()
    set(tree "${package}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "dpkg-deb cannot unpack ${package}")
    endif()
    file(READ "${tree}/DEBIAN/md5sums" sums)
    string(REGEX REPLACE "  /[^\n]*/usr/lib/debug/" "  usr/lib/debug/" sums "${sums}")
    file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")
    file(MAKE_DIRECTORY "${tree}/usr/share/doc")
    if(NOT EXISTS "${tree}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym")
        file(CREATE_LINK "${CPACK_PACKAGE_NAME}" "${tree}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym" SYMBOLIC)
    endif()
    # What CPack staged and dpkg-deb unpacked carries the builder's umask: no group or other write.
    execute_process(COMMAND chmod -R go-w "${tree}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cannot set the modes of ${tree}")
    endif()
    execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -z1 --build "${tree}" "${package}"
        OUTPUT_QUIET RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "dpkg-deb cannot build ${package} anew")
    endif()
    file(REMOVE_RECURSE "${tree}")
endforeach()
