# Which test programs run threads or take signals: those the ThreadSanitizer build has something
# to check in.
#
# A test program (kit_add_test) or fuzz target (kit_add_fuzzer) is one of them when
#  - code it is made of starts a thread (_KIT_THREAD_PATTERN): its own sources, those of the
#    programs and shared libraries it links, starts or loads (add_dependencies), and those of a
#    static library it links whose file that starts the thread is used: its header is included by
#    one of the other files (a static library's unused file is not linked in; a file without a
#    header of its name counts as used);
#  - or its own sources send a signal or install a handler (_KIT_SIGNAL_PATTERN), whose handler
#    ThreadSanitizer checks for calls that are not async-signal-safe.
# Its tests carry the ctest label "threads", and the target kit_thread_tests builds every such
# program with what it needs. There is no list to keep: a test that comes to start a thread, or to
# use code that does, is labelled at the next configuration.
include_guard(GLOBAL)

# std::thread::hardware_concurrency and QThread::msleep start nothing.
set(_KIT_THREAD_PATTERN
    "std::j?thread[^:]|std::async|pthread_create|QThread::create|new QThread|public QThread|moveToThread|QtConcurrent|QThreadPool")
set(_KIT_SIGNAL_PATTERN "sendSignal|signalUntilEnded|[^a-zA-Z_]kill\\(|raise\\(|sigaction")

set_property(GLOBAL PROPERTY KIT_CHECKED_PROGRAMS "")

# Called by kit_add_test and kit_add_fuzzer: the program's tests are labelled once
# kit_label_thread_tests() has looked at it.
function(kit_register_checked_program target)
    set_property(GLOBAL APPEND PROPERTY KIT_CHECKED_PROGRAMS ${target})
endfunction()

# The files of `target`'s SOURCES (absolute) and the targets named in them ($<TARGET_OBJECTS:...>).
function(_kit_target_files target out_files out_objects)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(files "")
    set(objects "")
    if(sources)
        foreach(source IN LISTS sources)
            if(source MATCHES "^\\$<TARGET_OBJECTS:([^>]+)>$")
                list(APPEND objects ${CMAKE_MATCH_1})
            elseif(NOT source MATCHES "^\\$<")
                if(NOT IS_ABSOLUTE ${source})
                    set(source ${dir}/${source})
                endif()
                if(EXISTS ${source} AND NOT IS_DIRECTORY ${source})
                    list(APPEND files ${source})
                endif()
            endif()
        endforeach()
    endif()
    set(${out_files} ${files} PARENT_SCOPE)
    set(${out_objects} ${objects} PARENT_SCOPE)
endfunction()

# The kit's headers (as included) that `file` includes, directly or through other headers of the
# kit, without `skip`.
function(_kit_file_includes file skip out)
    set(found "")
    set(pending "")
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        if(line MATCHES "\"([^\"]+)\"")
            list(APPEND pending ${CMAKE_MATCH_1})
        endif()
    endforeach()
    while(pending)
        list(POP_FRONT pending header)
        if(header IN_LIST found OR header STREQUAL skip)
            continue()
        endif()
        list(APPEND found ${header})
        string(MAKE_C_IDENTIFIER "${header}" key)
        get_property(known GLOBAL PROPERTY KIT_HEADER_INCLUDES_${key} SET)
        if(NOT known)
            set(direct "")
            if(EXISTS ${PROJECT_SOURCE_DIR}/${header})
                file(STRINGS ${PROJECT_SOURCE_DIR}/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
                foreach(line IN LISTS lines)
                    if(line MATCHES "\"([^\"]+)\"")
                        list(APPEND direct ${CMAKE_MATCH_1})
                    endif()
                endforeach()
            endif()
            set_property(GLOBAL PROPERTY KIT_HEADER_INCLUDES_${key} "${direct}")
        endif()
        get_property(direct GLOBAL PROPERTY KIT_HEADER_INCLUDES_${key})
        list(APPEND pending ${direct})
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Scans `target` and what it is built from, once each. Sets on the target:
#   KIT_THREADS_DIRECT  TRUE when a file linked in whole (a program's or shared library's, or one of
#                       its object libraries') starts a thread, here or below
#   KIT_THREAD_HEADERS  the headers (as included: "platform/drives/directory_prefetch.h") of the
#                       static libraries' files below that start a thread
#   KIT_INCLUDES        every header of the kit included by a file here or below, directly or
#                       through other headers, each file's own header left out
function(_kit_scan_threads target)
    get_target_property(done ${target} KIT_THREADS_SCANNED)
    if(done)
        return()
    endif()
    set_target_properties(${target} PROPERTIES KIT_THREADS_SCANNED TRUE)
    get_target_property(type ${target} TYPE)
    _kit_target_files(${target} files objects)

    set(direct FALSE)
    set(thread_headers "")
    set(includes "")
    foreach(file IN LISTS files)
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${file})
        string(REGEX REPLACE "\\.(cpp|cc|c)$" ".h" own_header "${relative}")
        file(STRINGS ${file} hits REGEX "${_KIT_THREAD_PATTERN}" LIMIT_COUNT 1)
        if(hits)
            if(type STREQUAL "STATIC_LIBRARY" AND EXISTS ${PROJECT_SOURCE_DIR}/${own_header})
                list(APPEND thread_headers ${own_header})
            else()
                set(direct TRUE)
            endif()
        endif()
        _kit_file_includes(${file} "${own_header}" file_includes)
        list(APPEND includes ${file_includes})
    endforeach()

    set(parts ${objects})
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES MANUALLY_ADDED_DEPENDENCIES)
        get_target_property(value ${target} ${property})
        if(value)
            list(APPEND parts ${value})
        endif()
    endforeach()
    foreach(part IN LISTS parts)
        if(part MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
            set(part ${CMAKE_MATCH_1})
        endif()
        if(NOT TARGET ${part})
            continue()
        endif()
        get_target_property(aliased ${part} ALIASED_TARGET)
        if(aliased)
            set(part ${aliased})
        endif()
        get_target_property(imported ${part} IMPORTED)
        if(imported)
            continue()
        endif()
        _kit_scan_threads(${part})
        get_target_property(part_direct ${part} KIT_THREADS_DIRECT)
        get_target_property(part_headers ${part} KIT_THREAD_HEADERS)
        get_target_property(part_includes ${part} KIT_INCLUDES)
        if(part_direct)
            set(direct TRUE)
        endif()
        list(APPEND thread_headers ${part_headers})
        list(APPEND includes ${part_includes})
    endforeach()
    list(REMOVE_DUPLICATES thread_headers)
    list(REMOVE_DUPLICATES includes)
    # A shared library or program links its static libraries' files that its own code uses.
    if(type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
        foreach(header IN LISTS thread_headers)
            if(header IN_LIST includes)
                set(direct TRUE)
            endif()
        endforeach()
    endif()
    set_target_properties(${target} PROPERTIES KIT_THREADS_DIRECT ${direct}
        KIT_THREAD_HEADERS "${thread_headers}" KIT_INCLUDES "${includes}")
endfunction()

# kit_label_thread_tests(): after every component is declared, marks the test programs and fuzz
# targets that run threads or take signals (target property KIT_RUNS_THREADS, which their tests'
# label follows), makes the target kit_thread_tests of them and lists them in thread-tests.txt of
# the build.
function(kit_label_thread_tests)
    get_property(programs GLOBAL PROPERTY KIT_CHECKED_PROGRAMS)
    set(threaded "")
    foreach(program IN LISTS programs)
        _kit_scan_threads(${program})
        get_target_property(runs ${program} KIT_THREADS_DIRECT)
        _kit_target_files(${program} files objects)
        foreach(file IN LISTS files)
            file(STRINGS ${file} hits REGEX "${_KIT_SIGNAL_PATTERN}" LIMIT_COUNT 1)
            if(hits)
                set(runs TRUE)
            endif()
        endforeach()
        if(runs)
            set_target_properties(${program} PROPERTIES KIT_RUNS_THREADS TRUE)
            list(APPEND threaded ${program})
        endif()
    endforeach()
    list(SORT threaded)
    string(REPLACE ";" "\n" text "${threaded}")
    file(WRITE ${CMAKE_BINARY_DIR}/thread-tests.txt "${text}\n")
    add_custom_target(kit_thread_tests)
    if(threaded)
        add_dependencies(kit_thread_tests ${threaded})
    endif()
endfunction()
