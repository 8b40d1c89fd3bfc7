# Declaring the kit's targets: one call per program or library says what it is made of, what it
# builds on, where it installs, what its version record holds and which test and fuzz folders
# belong to it.
#
# kit_component(<name> <PROGRAM|SHARED|STATIC|OBJECT|INTERFACE>
#     [SOURCES file...]
#     [LIBS target...]          # what it builds on: PUBLIC for STATIC, OBJECT and INTERFACE,
#                               # PRIVATE for PROGRAM and SHARED
#     [PUBLIC_LIBS target...]   # a shared library's dependencies that its own headers expose
#     [PRIVATE_LIBS target...]  # a static library's dependencies that only its own code uses
#     [LOADS target...]         # modules the target loads at run time: built along with it
#     [OUTPUT_NAME name]        # file name stem, when it differs from <name>
#     [LINK_NAMES name...]      # further names of a program: symbolic links beside it
#     [HELP file...]            # help documents, to share/help
#     [DATA file...]            # files to share/varnel; a file ending in .in is a template whose
#                               # @KIT_BIN_DIR@ becomes the directory of the kit's programs
#     [<version field> value ...] [VERSION_STRINGS name value ...] [NO_TRANSLATION]
#     [TESTS folder] [FUZZ folder])
#
# Programs and shared libraries are the kit's deliverables: they install to <prefix>/bin and
# <prefix>/lib, the target kit_package builds them, and they carry a version record
# (kit_embed_version in KitModule.cmake). The record's FileDescription is required
# (FILE_DESCRIPTION); InternalName defaults to the output name, OriginalFilename to the file name,
# ProductName to "Discwright". Every other version field (FILE_VERSION, PRODUCT_VERSION,
# LEGAL_COPYRIGHT, ...) is passed on as given.
#
# Names: deliverables carry their own names; the kit's internal libraries begin with kit_. Test
# programs are <component>_<topic>_test (kit_add_test), fuzz targets <component>_<topic>_fuzzer,
# benchmarks <folder>_bench, where <component> is the component's folder in lower case with / and -
# turned into _ (platform_settings, flayd_layout, target_servers); the kit-wide tests in tests/ use
# kit.
include_guard(GLOBAL)
include(KitModule)

set(_KIT_VERSION_FIELDS
    FILE_VERSION PRODUCT_VERSION COMPANY_NAME FILE_DESCRIPTION INTERNAL_NAME LEGAL_COPYRIGHT
    ORIGINAL_FILENAME PRODUCT_NAME FILE_VERSION_TEXT PRODUCT_VERSION_TEXT LANGUAGE CODE_PAGE FILE_FLAGS)

# Every library declared here, its folder and its sources, for the header check (kit_check_headers).
set_property(GLOBAL PROPERTY KIT_COMPONENT_LIBRARIES "")
set_property(GLOBAL PROPERTY KIT_COMPONENT_FOLDERS "")
set_property(GLOBAL PROPERTY KIT_COMPONENT_SOURCES "")

function(kit_component name kind)
    cmake_parse_arguments(PARSE_ARGV 2 C "NO_TRANSLATION" "OUTPUT_NAME;TESTS;FUZZ;${_KIT_VERSION_FIELDS}"
        "SOURCES;LIBS;PUBLIC_LIBS;PRIVATE_LIBS;LOADS;LINK_NAMES;HELP;DATA;VERSION_STRINGS")
    if(C_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "kit_component(${name}): unknown arguments ${C_UNPARSED_ARGUMENTS}")
    endif()

    if(kind STREQUAL "PROGRAM")
        add_executable(${name} ${C_SOURCES})
        set(visibility PRIVATE)
        set(deliverable TRUE)
    elseif(kind STREQUAL "SHARED")
        add_library(${name} SHARED ${C_SOURCES})
        set(visibility PRIVATE)
        set(deliverable TRUE)
    elseif(kind MATCHES "^(STATIC|OBJECT|INTERFACE)$")
        if(NOT name MATCHES "^kit_")
            message(FATAL_ERROR "kit_component(${name}): the kit's internal libraries are named kit_...")
        endif()
        add_library(${name} ${kind} ${C_SOURCES})
        set(visibility PUBLIC)
        if(kind STREQUAL "INTERFACE")
            set(visibility INTERFACE)
        endif()
        set(deliverable FALSE)
    else()
        message(FATAL_ERROR "kit_component(${name}): unknown kind ${kind}")
    endif()

    if(C_LIBS)
        target_link_libraries(${name} ${visibility} ${C_LIBS})
    endif()
    # The visibility that differs from the kind's own, for the one kind that can have it.
    foreach(spec "PUBLIC;SHARED" "PRIVATE;STATIC")
        list(GET spec 0 other)
        list(GET spec 1 only)
        if(C_${other}_LIBS)
            if(NOT kind STREQUAL only)
                message(FATAL_ERROR "kit_component(${name}): ${other}_LIBS is for ${only} libraries")
            endif()
            target_link_libraries(${name} ${other} ${C_${other}_LIBS})
        endif()
    endforeach()
    foreach(module IN LISTS C_LOADS)
        if(TARGET ${module})
            add_dependencies(${name} ${module})
        endif()
    endforeach()
    if(C_OUTPUT_NAME)
        set_target_properties(${name} PROPERTIES OUTPUT_NAME ${C_OUTPUT_NAME})
    endif()

    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(deliverable)
        _kit_deliverable(${name} ${kind})
    else()
        foreach(field IN LISTS _KIT_VERSION_FIELDS ITEMS VERSION_STRINGS NO_TRANSLATION LINK_NAMES)
            if(C_${field})
                message(FATAL_ERROR "kit_component(${name}): only programs and shared libraries take ${field}")
            endif()
        endforeach()
        if(NOT folder MATCHES "(^|/)(tests|fuzz)(/|$)")
            set_property(GLOBAL APPEND PROPERTY KIT_COMPONENT_LIBRARIES ${name})
        endif()
    endif()
    if(NOT folder MATCHES "(^|/)(tests|fuzz)(/|$)")
        set_property(GLOBAL APPEND PROPERTY KIT_COMPONENT_FOLDERS ${CMAKE_CURRENT_SOURCE_DIR})
        foreach(source IN LISTS C_SOURCES)
            if(NOT source MATCHES "^\\$<")
                get_filename_component(source ${source} ABSOLUTE)
                set_property(GLOBAL APPEND PROPERTY KIT_COMPONENT_SOURCES ${source})
            endif()
        endforeach()
    endif()

    foreach(page IN LISTS C_HELP)
        get_filename_component(page_name ${page} NAME)
        configure_file(${page} ${CMAKE_BINARY_DIR}/share/help/${page_name} COPYONLY)
        install(FILES ${page} DESTINATION share/help)
    endforeach()
    foreach(file IN LISTS C_DATA)
        _kit_data_file(${file})
    endforeach()

    if(C_TESTS)
        add_subdirectory(${C_TESTS})
    endif()
    if(C_FUZZ)
        add_subdirectory(${C_FUZZ})
    endif()
endfunction()

# Install rule, version record and further names of a program or shared library (called from
# kit_component with its parsed arguments in scope).
macro(_kit_deliverable name kind)
    if(NOT C_FILE_DESCRIPTION)
        message(FATAL_ERROR "kit_component(${name}): a deliverable needs its FILE_DESCRIPTION")
    endif()
    set(_stem ${name})
    if(C_OUTPUT_NAME)
        set(_stem ${C_OUTPUT_NAME})
    endif()
    if(NOT DEFINED C_INTERNAL_NAME)
        set(C_INTERNAL_NAME "${_stem}")
    endif()
    if(NOT DEFINED C_ORIGINAL_FILENAME)
        if(kind STREQUAL "SHARED")
            set(C_ORIGINAL_FILENAME "lib${_stem}.so")
        else()
            set(C_ORIGINAL_FILENAME "${_stem}")
        endif()
    endif()
    if(NOT DEFINED C_PRODUCT_NAME)
        set(C_PRODUCT_NAME "Discwright")
    endif()
    set(_version_args "")
    foreach(field IN LISTS _KIT_VERSION_FIELDS)
        if(DEFINED C_${field})
            list(APPEND _version_args ${field} "${C_${field}}")
        endif()
    endforeach()
    if(C_VERSION_STRINGS)
        list(APPEND _version_args STRINGS ${C_VERSION_STRINGS})
    endif()
    if(C_NO_TRANSLATION)
        list(APPEND _version_args NO_TRANSLATION)
    endif()
    kit_embed_version(${name} ${_version_args})

    if(kind STREQUAL "SHARED")
        install(TARGETS ${name} LIBRARY DESTINATION lib)
    else()
        install(TARGETS ${name} RUNTIME DESTINATION bin)
    endif()
    # The package holds every deliverable (KitPackage.cmake).
    if(TARGET kit_package)
        add_dependencies(kit_package ${name})
    endif()
    foreach(link IN LISTS C_LINK_NAMES)
        add_custom_command(TARGET ${name} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E create_symlink ${_stem} $<TARGET_FILE_DIR:${name}>/${link}
            VERBATIM)
        install(CODE "
            set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${link}\")
            message(STATUS \"Installing: \${link}\")
            file(CREATE_LINK ${_stem} \"\${link}\" SYMBOLIC)")
    endforeach()
endmacro()

# A file for share/varnel, in the build tree and in the install. A template (name ending in .in)
# has @KIT_BIN_DIR@ replaced by the programs' directory: build/<preset>/bin in the build tree,
# <prefix>/bin in the install.
function(_kit_data_file file)
    get_filename_component(source ${file} ABSOLUTE)
    get_filename_component(file_name ${file} NAME)
    if(NOT file_name MATCHES "\\.in$")
        configure_file(${source} ${CMAKE_BINARY_DIR}/share/varnel/${file_name} COPYONLY)
        install(FILES ${source} DESTINATION share/varnel)
        return()
    endif()
    string(REGEX REPLACE "\\.in$" "" target_name ${file_name})
    set(KIT_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
    configure_file(${source} ${CMAKE_BINARY_DIR}/share/varnel/${target_name} @ONLY)
    # The prefix is known only when the install runs (cmake --install --prefix).
    install(CODE "
        set(KIT_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/bin\")
        set(out \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/varnel/${target_name}\")
        message(STATUS \"Installing: \${out}\")
        configure_file(\"${source}\" \"\${out}\" @ONLY)")
endfunction()

# The prefix that names of test programs, fuzz targets and benchmarks of the current folder begin
# with (see above).
function(kit_component_prefix out)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(folder MATCHES "^(tests|bench)(/|$)")
        if(folder MATCHES "^bench/([^/]+)")
            set(prefix ${CMAKE_MATCH_1})
        else()
            set(prefix kit)
        endif()
    else()
        string(REGEX REPLACE "/(tests|fuzz)(/.*)?$" "" prefix "${folder}")
    endif()
    string(TOLOWER "${prefix}" prefix)
    string(REGEX REPLACE "[/-]" "_" prefix "${prefix}")
    set(${out} ${prefix} PARENT_SCOPE)
endfunction()

# Fails the configuration when `name` does not follow the scheme <prefix>[_<topic>]<suffix>.
function(kit_check_name name suffix)
    kit_component_prefix(prefix)
    if(NOT name MATCHES "^${prefix}(_[a-z0-9_]+)?${suffix}$")
        message(FATAL_ERROR "${name}: names in ${CMAKE_CURRENT_SOURCE_DIR} are ${prefix}_<topic>${suffix}")
    endif()
endfunction()
