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
