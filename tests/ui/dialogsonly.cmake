# Fails when a source file other than the dialogs interface names a Qt
# message box, file, colour or input dialog: windows get them through Dialogs
# so that tests can answer them (a direct one would block a test for ever).
file(GLOB_RECURSE sources ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h)
set(found "")
foreach(source IN LISTS sources)
    if(source MATCHES "/src/ui/dialogs\\.(cpp|h)$")
        continue()
    endif()
    file(STRINGS ${source} lines REGEX "Q(MessageBox|FileDialog|ColorDialog|InputDialog)")
    if(lines)
        list(APPEND found "${source}: ${lines}")
    endif()
endforeach()
if(found)
    list(JOIN found "\n" text)
    message(FATAL_ERROR "Qt dialogs used outside src/ui/dialogs.*; use the Dialogs interface:\n${text}")
endif()
