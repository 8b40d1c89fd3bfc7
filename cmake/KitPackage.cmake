# The kit's Debian package, made by CPack from the install rules of every component
# (cmake --build --preset release --target kit_package builds the deliverables and nothing else,
# then packs them). It installs under one fixed prefix, and its maintainer scripts play the
# installer's part (debian/postinst.in, debian/prerm.in, debian/postrm.in).
include_guard(GLOBAL)

set(KIT_PACKAGE_PREFIX /opt/discwright)
# Where postinst keeps what postrm needs once the kit's files are gone.
set(KIT_PACKAGE_STATE_DIR /var/lib/discwright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME discwright)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Varnel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kit for producing and testing the disc of a game for the game console")
set(CPACK_PACKAGING_INSTALL_PREFIX ${KIT_PACKAGE_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Discwright kit maintainers <discwright@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The kit's own libraries lie beside its programs, found through their RPATH.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
# passwd brings groupadd, which postinst needs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "passwd")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, picocom, xterm")

set(_kit_control ${CMAKE_BINARY_DIR}/package-control)
foreach(script postinst prerm postrm)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/${script}.in ${_kit_control}/${script} @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_kit_control}/postinst ${_kit_control}/prerm ${_kit_control}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)

# kit_package: the deliverables (each kit_component program and shared library joins it), then
# the package made from them into the build directory.
add_custom_target(kit_package
    COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake -B ${CMAKE_BINARY_DIR}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    USES_TERMINAL
    VERBATIM)
