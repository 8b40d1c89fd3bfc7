# Shared build rules of the kit: output layout, warnings, sanitizers, tests, fuzzers, benchmarks.
include_guard(GLOBAL)
include(KitComponent)
include(KitHeaderCheck)
include(KitThreadTests)

# The build tree has the install layout: programs in bin/, shared libraries in lib/, so that a
# program finds the kit's modules at <directory of the program>/../lib in both.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/archive)
# Both trees carry the same library search path, $ORIGIN/../lib and nothing else, linked in as it
# stands. (A build path that the install rewrites gets a trailing empty entry from CMake, room for
# the rewrite, and the loader takes an empty entry for the current directory.)
set(CMAKE_SKIP_BUILD_RPATH OFF)
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
set(CMAKE_INSTALL_RPATH "\$ORIGIN/../lib")

# Compiles go through ccache where it is installed. Paths below the source tree are hashed relative
# to it, so that another clone of the repository (a CI run beside a working copy) finds the objects
# this one compiled. Its depend mode takes the headers an object was built from out of the
# compiler's own dependency file (-MD, which the build always writes), so that a miss does not run
# the preprocessor once more before the compiler: a tenth of the time of a build with a cold cache.
option(KIT_CCACHE "Compile through ccache when it is installed" ON)
if(KIT_CCACHE)
    find_program(KIT_CCACHE_PROGRAM ccache)
    if(KIT_CCACHE_PROGRAM)
        set(kit_launcher env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
            ${KIT_CCACHE_PROGRAM})
        set(CMAKE_C_COMPILER_LAUNCHER ${kit_launcher})
        set(CMAKE_CXX_COMPILER_LAUNCHER ${kit_launcher})
    endif()
endif()

option(KIT_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KIT_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
option(KIT_FUZZ "Build fuzz targets with libFuzzer (clang only)" OFF)
option(KIT_BUILD_BENCHMARKS "Build the benchmarks in bench/" ON)

# A dropped platform::Status or Result ([[nodiscard]]) is an error in every build, not a warning
# that scrolls by; platform/base/tests builds probes that drop one and checks that they fail.
add_compile_options(-Wall -Wextra -Werror=unused-result)
if(KIT_SANITIZE AND KIT_SANITIZE_THREAD)
    message(FATAL_ERROR "KIT_SANITIZE and KIT_SANITIZE_THREAD exclude each other")
endif()
if(KIT_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(KIT_SANITIZE_THREAD)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
# The fuzz build gives all code coverage instrumentation, so that libFuzzer sees the libraries it
# drives and not only the fuzz target's own file; only the fuzz targets link libFuzzer's main.
if(KIT_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "KIT_FUZZ needs clang")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
include(KitHardening)

# Every component's code includes from the repository root: #include "platform/settings/settings_store.h".
include_directories(${PROJECT_SOURCE_DIR})

find_package(GTest REQUIRED)
include(GoogleTest)

# Qt's test library hands every target that links it its build and source folders as macros, for
# QFINDTESTDATA, which the kit's tests do not use. As absolute paths they would keep another clone of
# the repository (a CI run beside a working copy) from finding any object of such a target in the
# compiler cache; the target is found here once, for every folder, without them.
find_package(Qt6 QUIET COMPONENTS Test)
if(TARGET Qt6::Test)
    set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)
endif()

# A test program's own sources (those of its tests/ folder) are compiled for a quick build, whatever
# the build type: at the type's full optimisation and debug information they took half of the build
# and more, and neither is what they are there for. The kit's code they test keeps the build's flags
# (the kit's libraries, and a kit source a test compiles in from outside its folder). GCC keeps the
# optimisation its flow warnings (-Wmaybe-uninitialized) need, and line tables, so that a report
# names file and line; clang's warnings do not depend on it, and it keeps its full information.
# A program's own sources are also compiled as one translation unit, a file of the build tree
# (NAME.unity.cpp) that includes them one after the other by their paths below the repository:
# each of them alone parsed the test framework's headers, and Qt's, once more, which was most of its
# time. Each keeps its own name in what it reports (__FILE__, a failure's file and line), and the
# path below the repository keeps the file the same in another clone, whose build then finds its
# object in the compiler cache. The sources stay the target's, as headers (HEADER_FILE_ONLY), for
# what reads a target's sources (KitThreadTests.cmake); scripts/check-tidy.py checks each of them
# on its own with the unit's command.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(KIT_TEST_SOURCE_OPTIONS -O0)
else()
    set(KIT_TEST_SOURCE_OPTIONS -Og -g1)
endif()
# The sources to build test program `name` from, out of its SOURCES.
function(_kit_test_sources name out)
    set(own "")
    set(others "")
    foreach(source IN LISTS ARGN)
        if(source MATCHES "^\\$<")
            list(APPEND others ${source})
            continue()
        endif()
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        string(FIND "${path}" "${CMAKE_CURRENT_SOURCE_DIR}/" at)
        if(at EQUAL 0 AND path MATCHES "\\.cpp$")
            list(APPEND own ${path})
        else()
            list(APPEND others ${source})
        endif()
    endforeach()
    # A source is its program's alone: one that two programs shared would be compiled in the one
    # program's unit, and as a header only (not at all) in the other's.
    foreach(path IN LISTS own)
        get_property(taken GLOBAL PROPERTY KIT_TEST_SOURCE_${path})
        if(taken)
            message(FATAL_ERROR "kit_add_test(${name}): ${path} is a source of ${taken} already")
        endif()
        set_property(GLOBAL PROPERTY KIT_TEST_SOURCE_${path} ${name})
    endforeach()
    list(LENGTH own count)
    if(count GREATER 1)
        set(content "// Generated by kit_add_test: the own sources of ${name}, as one translation unit.\n")
        foreach(path IN LISTS own)
            file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
            string(APPEND content "#include \"${relative}\"\n")
        endforeach()
        set(unity ${CMAKE_CURRENT_BINARY_DIR}/${name}.unity.cpp)
        file(CONFIGURE OUTPUT ${unity} CONTENT "${content}")
        set_source_files_properties(${own} PROPERTIES HEADER_FILE_ONLY ON)
        set_property(SOURCE ${unity} APPEND PROPERTY COMPILE_OPTIONS ${KIT_TEST_SOURCE_OPTIONS})
        # GCC warns of a test's fixture in an anonymous namespace as it would of one in a header,
        # which each unit would see as a type of its own; an included source is in one unit only.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            set_property(SOURCE ${unity} APPEND PROPERTY COMPILE_OPTIONS -Wno-subobject-linkage)
        endif()
        set(${out} ${unity} ${own} ${others} PARENT_SCOPE)
    else()
        if(own)
            set_property(SOURCE ${own} APPEND PROPERTY COMPILE_OPTIONS ${KIT_TEST_SOURCE_OPTIONS})
        endif()
        set(${out} ${own} ${others} PARENT_SCOPE)
    endif()
endfunction()

# kit_add_test(NAME name SOURCES ... [LIBS ...] [ENV VAR=value ...] [PROPERTIES name value ...]
#              [GUI_E2E] [WHOLE_KIT])
# One GoogleTest executable; each test case becomes one ctest test (with the further ctest
# properties given, such as a fixture it requires).
# GUI_E2E: the program drives a GUI program end to end on a real X server (Xvfb, xdotool). Its
# tests carry the label gui-e2e. They belong to the release build: the code they drive runs under
# the sanitizers in the GUI components' in-process tests (Qt offscreen), and a sanitizer build makes
# a session on an X server many times slower; the sanitizer presets set KIT_GUI_E2E_TESTS OFF, and
# such a program is then neither built by default nor registered.
# WHOLE_KIT: the program tests the whole kit installed or packaged, and needs every target built;
# CI runs it in the release and ASan+UBSan builds, which build everything.
# Every other test program whose code runs threads is labelled threads (KitThreadTests.cmake): the
# ThreadSanitizer build's share of the tests, built by the target kit_thread_tests.
option(KIT_GUI_E2E_TESTS "Build and register the end-to-end tests of the GUI programs (gui-e2e)" ON)
function(kit_add_test)
    cmake_parse_arguments(T "GUI_E2E;WHOLE_KIT" "NAME" "SOURCES;LIBS;ENV;PROPERTIES" ${ARGN})
    kit_check_name(${T_NAME} _test)
    _kit_test_sources(${T_NAME} sources ${T_SOURCES})
    add_executable(${T_NAME} ${sources})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
    # A hung test fails after its time-out instead of holding the run.
    set(props PROPERTIES TIMEOUT 240)
    if(T_ENV)
        list(APPEND props ENVIRONMENT "${T_ENV}")
    endif()
    if(T_PROPERTIES)
        list(APPEND props ${T_PROPERTIES})
    endif()
    if(T_GUI_E2E)
        if(NOT KIT_GUI_E2E_TESTS)
            set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL TRUE)
            return()
        endif()
        list(APPEND props LABELS gui-e2e)
    elseif(NOT T_WHOLE_KIT)
        # Known once every component is declared: the label goes in as a generator expression, which
        # adds no property at all (not an empty one) to a test that runs no threads.
        kit_register_checked_program(${T_NAME})
        list(APPEND props "$<$<BOOL:$<TARGET_PROPERTY:${T_NAME},KIT_RUNS_THREADS>>:LABELS$<SEMICOLON>threads>")
    endif()
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR} ${props})
endfunction()

# kit_add_x11_test(NAME name SOURCES ... [LIBS ...] [ENV ...] [PROPERTIES ...])
# An end-to-end test of a GUI program on a real X server (platform/testing/x_display.h): its tests
# are registered twice, as they are and with the suffix ".openbox" under the window manager
# openbox (KIT_TEST_WINDOW_MANAGER), all of them labelled gui-e2e (kit_add_test GUI_E2E).
function(kit_add_x11_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;ENV;PROPERTIES" ${ARGN})
    kit_add_test(NAME ${T_NAME} SOURCES ${T_SOURCES} LIBS ${T_LIBS} ENV ${T_ENV}
        PROPERTIES ${T_PROPERTIES} GUI_E2E)
    if(NOT KIT_GUI_E2E_TESTS)
        return()
    endif()
    set(env ${T_ENV})
    list(APPEND env KIT_TEST_WINDOW_MANAGER=openbox)
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_SUFFIX .openbox
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        PROPERTIES TIMEOUT 240 LABELS gui-e2e ENVIRONMENT "${env}" ${T_PROPERTIES})
endfunction()

# kit_add_fuzzer(NAME name SOURCES ... [LIBS ...] CORPUS dir)
# With KIT_FUZZ the target is a libFuzzer program; otherwise it is a replay program that runs the
# fuzz entry point over every file of the corpus, registered as one ctest test.
set(KIT_FUZZ_TARGETS "" CACHE INTERNAL "")
function(kit_add_fuzzer)
    cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
    kit_check_name(${F_NAME} _fuzzer)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    if(KIT_FUZZ)
        target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
        # -runs=0: run each corpus file once and end, as the replay program does.
        add_test(NAME ${F_NAME}.corpus COMMAND ${F_NAME} -runs=0 ${F_CORPUS})
    else()
        target_sources(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
        add_test(NAME ${F_NAME}.corpus COMMAND ${F_NAME} ${F_CORPUS})
    endif()
    kit_register_checked_program(${F_NAME})
    set_tests_properties(${F_NAME}.corpus PROPERTIES
        LABELS "$<$<BOOL:$<TARGET_PROPERTY:${F_NAME},KIT_RUNS_THREADS>>:threads>")
    set(KIT_FUZZ_TARGETS "${KIT_FUZZ_TARGETS};${F_NAME}=${F_CORPUS}" CACHE INTERNAL "")
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.txt "")
    foreach(entry IN LISTS KIT_FUZZ_TARGETS)
        if(entry)
            file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${entry}\n")
        endif()
    endforeach()
endfunction()

# kit_add_benchmark(NAME name SOURCES ... [LIBS ...])
function(kit_add_benchmark)
    cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
    kit_check_name(${B_NAME} _bench)
    if(NOT KIT_BUILD_BENCHMARKS)
        return()
    endif()
    find_package(benchmark REQUIRED)
    add_executable(${B_NAME} ${B_SOURCES})
    target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# Adds every subfolder of the current source folder that has a CMakeLists.txt, in name order.
function(kit_add_subdirectories)
    file(GLOB subdirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT subdirs)
    foreach(dir IN LISTS subdirs)
        if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()
