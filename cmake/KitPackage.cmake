# The kit's Debian package, made by CPack from the install rules of every component
# (cmake --build --preset release --target kit_package builds the deliverables and nothing else,
# then packs them). It installs under one fixed prefix, and its maintainer scripts play the
# installer's part (debian/postinst.in, debian/prerm.in, debian/postrm.in). The programs and
# libraries are stripped; their debugging symbols go to a package of their own
# (discwright-dbgsym, a .ddeb beside the .deb).
include_guard(GLOBAL)

set(KIT_PACKAGE_PREFIX /opt/discwright)
# Where postinst keeps what postrm needs once the kit's files are gone.
set(KIT_PACKAGE_STATE_DIR /var/lib/discwright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME discwright)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Varnel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kit for producing and testing the disc of a game for the game console")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
The kit lays out the DVD of a game for the game console, builds its disc
image and serves the development hardware beside the host:
 - console and graphical editors of the disc layout description;
 - the disc image builder and the client that controls the disc emulator;
 - the emulation drive service and the tools that lock, unlock and flush it;
 - servers for a program running on the console, a flash loader and boot
   info tools;
 - a driver daemon for the USB adapter to the console's external bus;
 - a settings tool, a version display and the installation medium's launcher.
The kit installs under /opt/discwright.]])
set(CPACK_PACKAGING_INSTALL_PREFIX ${KIT_PACKAGE_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Discwright kit maintainers <discwright@varnel.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The kit's own libraries lie beside its programs, found through their RPATH.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
# passwd brings groupadd, which postinst needs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "passwd")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, picocom, xterm")
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# The package's directories are 0755 whatever the umask of the one who builds it.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/mend-dbgsym.cmake)

# What each maintainer script says first: the system its programs act on. DPKG_ROOT names the
# installation acted on when dpkg runs the scripts outside a chroot (--root with
# --force-script-chrootless); it is empty for the running system. The kit's programs are told
# that root in VARNEL_SYSTEM_ROOT (they do not read DPKG_ROOT), and the running system's scripts
# take away any such variable that their caller left behind.
set(KIT_PACKAGE_SCRIPT_SYSTEM [[if [ -n "$DPKG_ROOT" ]; then
    VARNEL_SYSTEM_ROOT=$DPKG_ROOT
    export VARNEL_SYSTEM_ROOT
else
    unset VARNEL_SYSTEM_ROOT
fi]])
# The unit Volsentry -RegServer writes for the service "Emulation Drive".
set(KIT_PACKAGE_SERVICE_UNIT emulation-drive.service)

set(_kit_control ${CMAKE_BINARY_DIR}/package-control)
foreach(script postinst prerm postrm)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/${script}.in ${_kit_control}/${script} @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
# The package's one file in /etc: the kit's programs on the PATH of login shells.
set(_kit_profile /etc/profile.d/${CPACK_PACKAGE_NAME}.sh)
file(WRITE ${_kit_control}/conffiles "${_kit_profile}\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${_kit_control}/postinst ${_kit_control}/prerm ${_kit_control}/postrm ${_kit_control}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# The package's documents, in the place Debian gives them whatever the prefix: the copyright and
# the changelog (compressed as Debian wants it); and its profile script. They belong to the
# package only, so a plain cmake --install leaves them out.
set(_kit_changelog ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
file(STRINGS ${_kit_changelog} _kit_changelog_top LIMIT_COUNT 1)
if(NOT _kit_changelog_top MATCHES "^${CPACK_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "${_kit_changelog}: the latest entry must be that of version ${PROJECT_VERSION}, "
        "not '${_kit_changelog_top}'")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_kit_changelog})
set(_kit_package_doc ${CMAKE_BINARY_DIR}/package-doc)
file(MAKE_DIRECTORY ${_kit_package_doc})
execute_process(COMMAND gzip -9 -n -c ${_kit_changelog}
    OUTPUT_FILE ${_kit_package_doc}/changelog.gz RESULT_VARIABLE _kit_gzip)
if(NOT _kit_gzip EQUAL 0)
    message(FATAL_ERROR "gzip cannot compress ${_kit_changelog}")
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${_kit_package_doc}/changelog.gz
    DESTINATION /usr/share/doc/${CPACK_PACKAGE_NAME} COMPONENT package_doc EXCLUDE_FROM_ALL)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/profile.sh.in ${_kit_package_doc}/${CPACK_PACKAGE_NAME}.sh @ONLY)
install(FILES ${_kit_package_doc}/${CPACK_PACKAGE_NAME}.sh
    DESTINATION /etc/profile.d COMPONENT package_doc EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};package_doc;/")

include(CPack)

# kit_package: the deliverables (each kit_component program and shared library joins it), then
# the package made from them into the build directory.
add_custom_target(kit_package
    COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake -B ${CMAKE_BINARY_DIR}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    USES_TERMINAL
    VERBATIM)
