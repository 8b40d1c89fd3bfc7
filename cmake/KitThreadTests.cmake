# Which tests run threads: those the ThreadSanitizer build has something to check in.
#
# A test program (kit_add_test) or fuzz target (kit_add_fuzzer) runs threads when its own sources,
# or those of anything it is built from or depends on (the kit's libraries and object libraries it
# links, the programs and modules it starts or loads, declared with add_dependencies), start a
# thread or install a signal handler (see _KIT_THREAD_PATTERN). Its tests carry the ctest label
# "threads", and the target kit_thread_tests builds every such program with what it needs. There is
# no list to keep: a test that comes to start a thread, or to use a library that does, is labelled
# at the next configuration.
include_guard(GLOBAL)

# std::thread::hardware_concurrency and QThread::msleep start nothing; sigaction installs the
# handlers that ThreadSanitizer checks for calls that are not async-signal-safe.
set(_KIT_THREAD_PATTERN
    "std::j?thread[^:]|std::async|pthread_create|QThread::create|new QThread|public QThread|moveToThread|QtConcurrent|QThreadPool|sigaction")

set_property(GLOBAL PROPERTY KIT_CHECKED_PROGRAMS "")

# Called by kit_add_test and kit_add_fuzzer: the program's tests are labelled once
# kit_label_thread_tests() has looked at it.
function(kit_register_checked_program target)
    set_property(GLOBAL APPEND PROPERTY KIT_CHECKED_PROGRAMS ${target})
endfunction()

# Sets KIT_STARTS_THREADS on `target` and everything it is built from: TRUE when one of their
# sources matches the pattern.
function(_kit_scan_threads target)
    get_target_property(done ${target} KIT_THREADS_SCANNED)
    if(done)
        return()
    endif()
    set_target_properties(${target} PROPERTIES KIT_THREADS_SCANNED TRUE KIT_STARTS_THREADS FALSE)
    set(starts FALSE)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(parts "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES MANUALLY_ADDED_DEPENDENCIES)
        get_target_property(value ${target} ${property})
        if(value)
            list(APPEND parts ${value})
        endif()
    endforeach()
    if(sources)
        foreach(source IN LISTS sources)
            if(source MATCHES "^\\$<TARGET_OBJECTS:([^>]+)>$")
                list(APPEND parts ${CMAKE_MATCH_1})
                continue()
            elseif(source MATCHES "^\\$<")
                continue()
            endif()
            if(NOT IS_ABSOLUTE ${source})
                set(source ${dir}/${source})
            endif()
            if(NOT starts AND EXISTS ${source} AND NOT IS_DIRECTORY ${source})
                file(STRINGS ${source} hits REGEX "${_KIT_THREAD_PATTERN}" LIMIT_COUNT 1)
                if(hits)
                    set(starts TRUE)
                endif()
            endif()
        endforeach()
    endif()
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
        get_target_property(part_starts ${part} KIT_STARTS_THREADS)
        if(part_starts)
            set(starts TRUE)
        endif()
    endforeach()
    set_target_properties(${target} PROPERTIES KIT_STARTS_THREADS ${starts})
endfunction()

# kit_label_thread_tests(): after every component is declared, marks the test programs and fuzz
# targets that run threads (target property KIT_RUNS_THREADS, which their tests' label follows)
# and makes the target kit_thread_tests of them; lists them in thread-tests.txt of the build.
function(kit_label_thread_tests)
    get_property(programs GLOBAL PROPERTY KIT_CHECKED_PROGRAMS)
    set(threaded "")
    foreach(program IN LISTS programs)
        _kit_scan_threads(${program})
        get_target_property(starts ${program} KIT_STARTS_THREADS)
        if(starts)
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
