# Shared helpers so that a module or a test is one short block of CMake.

# Adds each listed subdirectory that exists and has a CMakeLists.txt, in order,
# so modules can land one at a time without editing their parents.
function(moheng_add_subdirs)
    foreach(dir IN LISTS ARGN)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# moheng_add_library(NAME <target> [LIBS ...])
# A static library from every .cpp/.h in the current directory (not recursive).
function(moheng_add_library)
    cmake_parse_arguments(ARG "" "NAME" "LIBS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${ARG_NAME} STATIC ${srcs})
    target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LIBS})
    target_compile_options(${ARG_NAME} PRIVATE -Wall -Wextra)
    set_target_properties(${ARG_NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    moheng_unity(${ARG_NAME})
endfunction()

# Libraries compile in batches of sources (unity builds): the Qt headers are
# parsed once a batch instead of once a file, which roughly halves a clean
# build. MOHENG_UNITY=OFF compiles file by file, to check that every file
# still includes what it uses.
option(MOHENG_UNITY "Compile libraries in unity batches" ON)
function(moheng_unity target)
    if(MOHENG_UNITY AND NOT MOHENG_FUZZ)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE 8)
    endif()
endfunction()

# moheng_add_test(NAME <test> SOURCES ... [LIBS ...] [TIMEOUT s] [LABELS ...])
# One test executable, registered with CTest, run under the offscreen platform
# with the source tree and an artefact folder in its environment.
function(moheng_add_test)
    cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(${ARG_NAME} PRIVATE Qt6::Test ${ARG_LIBS})
    target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${ARG_NAME} PRIVATE
        MOHENG_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        MOHENG_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${ARG_NAME} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        LABELS "${ARG_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MOHENG_ARTIFACTS=${PROJECT_BINARY_DIR}/artifacts;MOHENG_SERVER=$<TARGET_FILE:moheng-server>")
endfunction()

# moheng_add_postgresql_run(<test>): the test run again as <test>_postgresql
# with MOHENG_TEST_BACKEND=postgresql, its databases made in the cluster at
# MOHENG_TEST_POSTGRES_URL (tests/support/testdatabase.h). scripts/test starts
# a throwaway cluster and sets it; without it the run is reported skipped.
function(moheng_add_postgresql_run name)
    add_test(NAME ${name}_postgresql
        COMMAND sh -c "if [ -z \"$MOHENG_TEST_POSTGRES_URL\" ]; then echo 'PostgreSQL runs skipped: MOHENG_TEST_POSTGRES_URL is not set (scripts/test starts a throwaway cluster and sets it)'; exit 77; fi; exec \"$0\"" $<TARGET_FILE:${name}>)
    get_test_property(${name} TIMEOUT timeout)
    get_test_property(${name} LABELS labels)
    set_tests_properties(${name}_postgresql PROPERTIES
        TIMEOUT ${timeout}
        LABELS "${labels};postgresql"
        SKIP_RETURN_CODE 77
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MOHENG_ARTIFACTS=${PROJECT_BINARY_DIR}/artifacts;MOHENG_SERVER=$<TARGET_FILE:moheng-server>;MOHENG_TEST_BACKEND=postgresql")
endfunction()

# moheng_add_fuzz_target(NAME <fuzz_x> SOURCES ... LIBS ...)
# With MOHENG_FUZZ (clang) a libFuzzer binary; always a replay test that runs
# the saved corpus in fuzz/corpus/<name> through the same entry point.
function(moheng_add_fuzz_target)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
    if(MOHENG_FUZZ)
        add_executable(${ARG_NAME} ${ARG_SOURCES})
        target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
        target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src)
        target_compile_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    else()
        set(replay ${ARG_NAME}_replay)
        add_executable(${replay} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
        target_link_libraries(${replay} PRIVATE ${ARG_LIBS})
        target_include_directories(${replay} PRIVATE ${PROJECT_SOURCE_DIR}/src)
        add_test(NAME ${replay} COMMAND ${replay} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${ARG_NAME})
        set_tests_properties(${replay} PROPERTIES TIMEOUT 300 LABELS fuzz ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
endfunction()

# moheng_forbid_links(TARGETS <target>... FORBIDDEN <target>...)
# Fails configuration when one of TARGETS reaches one of FORBIDDEN anywhere in
# its link graph: its own libraries, what they pass on (the private libraries
# of a static library too, as they end up in the program) and the imported
# modules' own dependencies (Qt6::PrintSupport brings Qt6::Widgets). The
# message shows the path that leads there.
function(moheng_forbid_links)
    cmake_parse_arguments(ARG "" "" "TARGETS;FORBIDDEN" ${ARGN})
    set(forbidden_files "")
    foreach(name IN LISTS ARG_FORBIDDEN)
        string(REPLACE "::" "" file_name "${name}") # Qt6::Widgets -> libQt6Widgets.so
        list(APPEND forbidden_files "${file_name}")
    endforeach()
    foreach(root IN LISTS ARG_TARGETS)
        if(NOT TARGET ${root})
            message(FATAL_ERROR "moheng_forbid_links: there is no target ${root}")
        endif()
        set(queue ${root})
        set(seen ${root})
        set(path_${root} ${root})
        while(queue)
            list(POP_FRONT queue current)
            set(via "${path_${current}}")
            if(current IN_LIST ARG_FORBIDDEN)
                string(REPLACE ";" " -> " via "${via}")
                message(FATAL_ERROR "${root} must not link ${current}, but does: ${via}")
            endif()
            get_target_property(aliased ${current} ALIASED_TARGET)
            set(items "")
            if(aliased)
                set(items ${aliased})
            else()
                get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
                if(interface)
                    list(APPEND items ${interface})
                endif()
                get_target_property(imported ${current} IMPORTED)
                if(NOT imported)
                    get_target_property(direct ${current} LINK_LIBRARIES)
                    if(direct)
                        list(APPEND items ${direct})
                    endif()
                endif()
            endif()
            # Take every name out of generator expressions ($<LINK_ONLY:x>,
            # $<$<CONFIG:Debug>:x>): a library named under any condition counts.
            string(REGEX REPLACE "\\$<[A-Za-z_]+:" ";" items "${items}")
            string(REGEX REPLACE "[>,]" ";" items "${items}")
            foreach(item IN LISTS items)
                string(REGEX REPLACE "^[: ]+|[ ]+$" "" item "${item}")
                if(item STREQUAL "")
                    continue()
                endif()
                if(TARGET ${item})
                    if(NOT item IN_LIST seen)
                        list(APPEND seen ${item})
                        list(APPEND queue ${item})
                        set(path_${item} ${via} ${item})
                    endif()
                else()
                    foreach(file_name IN LISTS forbidden_files)
                        if(item MATCHES "${file_name}")
                            string(REPLACE ";" " -> " shown "${via};${item}")
                            message(FATAL_ERROR "${root} must not link ${file_name}, but does: ${shown}")
                        endif()
                    endforeach()
                endif()
            endforeach()
        endwhile()
    endforeach()
endfunction()
