# The hardening flags Debian builds its packages with (dpkg-buildflags with hardening=+all): stack
# protector, format checks, read-only relocations and immediate binding everywhere; the fortified C
# library functions (KIT_FORTIFIED) where the code is optimised and no sanitizer runs, for they
# need -O and do not go with the sanitizers' own interceptors. Position-independent executables
# are the compilers' default on Debian.
include_guard(GLOBAL)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
add_link_options(LINKER:-z,relro LINKER:-z,now)
set(KIT_FORTIFIED OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND NOT KIT_SANITIZE AND NOT KIT_SANITIZE_THREAD
   AND NOT KIT_FUZZ)
    set(KIT_FORTIFIED ON)
    add_compile_options(-D_FORTIFY_SOURCE=2)
endif()
