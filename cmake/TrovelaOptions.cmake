# Compiler settings shared by every target of the project.
add_library(trovela_warnings INTERFACE)
target_compile_options(trovela_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Wunused -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2
    -Wimplicit-fallthrough)
if(TROVELA_WERROR)
    target_compile_options(trovela_warnings INTERFACE -Werror)
endif()

if(TROVELA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# Declares the library of one source folder: every .cpp of the folder itself (its ui/ and
# devices/ sub-folders are libraries of their own), src/ is the include root.
function(trovela_folder_library name)
    file(GLOB _sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(_sources MATCHES "\\.cpp")
        add_library(${name} STATIC ${_sources})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} PRIVATE trovela_warnings)
        # Only the ui/ libraries hold Qt objects for moc to read.
        if(NOT name MATCHES "_ui$")
            set_target_properties(${name} PROPERTIES AUTOMOC OFF)
        endif()
    else()
        # A folder whose code has not landed yet still gives its name to link against.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    endif()
    set_property(GLOBAL APPEND PROPERTY TROVELA_ALL_LIBRARIES ${name})
endfunction()

# Every library a target links, directly or through others (names as written in the calls).
function(trovela_linked_libraries target out)
    set(_seen "")
    set(_todo ${target})
    while(_todo)
        list(POP_FRONT _todo _current)
        if(NOT TARGET ${_current} OR _current IN_LIST _seen)
            continue()
        endif()
        list(APPEND _seen ${_current})
        get_target_property(_type ${_current} TYPE)
        set(_links "")
        if(NOT _type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(_direct ${_current} LINK_LIBRARIES)
            if(_direct)
                list(APPEND _links ${_direct})
            endif()
        endif()
        get_target_property(_interface ${_current} INTERFACE_LINK_LIBRARIES)
        if(_interface)
            list(APPEND _links ${_interface})
        endif()
        foreach(_link IN LISTS _links)
            # Generator expressions such as $<LINK_ONLY:x> keep their target name inside.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _link "${_link}")
            if(NOT _link MATCHES "^\\$<")
                list(APPEND _todo ${_link})
            endif()
        endforeach()
    endwhile()
    list(REMOVE_ITEM _seen ${target})
    set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# The layering rule, checked when the build is configured: a core library (a folder without
# "ui" in its library name) links neither Qt nor a sound device library, and the programs
# named in `NO_QT` link no Qt at all.
function(trovela_check_layers)
    cmake_parse_arguments(C "" "" "NO_QT" ${ARGN})
    get_property(_libraries GLOBAL PROPERTY TROVELA_ALL_LIBRARIES)
    set(_device_libraries trovela_devices trovela_devices_audio PkgConfig::FLUIDSYNTH
        PkgConfig::ALSA PkgConfig::PULSE Qt6::Multimedia)
    foreach(_library IN LISTS _libraries)
        if(_library MATCHES "_ui$" OR _library MATCHES "^trovela_devices"
           OR _library STREQUAL "trovela_app")
            continue()
        endif()
        trovela_linked_libraries(${_library} _linked)
        foreach(_link IN LISTS _linked)
            if(_link MATCHES "^Qt[0-9]*::" OR _link IN_LIST _device_libraries)
                message(FATAL_ERROR "Layering: the core library ${_library} links ${_link}")
            endif()
        endforeach()
    endforeach()
    foreach(_target IN LISTS C_NO_QT)
        if(TARGET ${_target})
            trovela_linked_libraries(${_target} _linked)
            foreach(_link IN LISTS _linked)
                if(_link MATCHES "^Qt[0-9]*::")
                    message(FATAL_ERROR "Layering: ${_target} links ${_link}")
                endif()
            endforeach()
        endif()
    endforeach()
endfunction()

# One test program per *_test.cpp file of the calling tests/ folder, so a
# broken test file never stops the others from building. The files named in RUN_SERIAL
# (without ".cpp") run alone: they time a whole program, which a test sharing the CPUs
# slows down. Those in NO_LEAK_CHECK run without the leak checker, whose tracer crashes at
# their exit (the address checks stay).
function(trovela_folder_tests)
    cmake_parse_arguments(T "QT" "" "LIBS;RUN_SERIAL;NO_LEAK_CHECK" ${ARGN})
    if(T_QT)
        set(_main trovela_test_main_qt)
    else()
        set(_main trovela_test_main)
    endif()
    file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    # tests/lyrics/ui gives programs test_lyrics_ui_* and tests named lyrics.ui.*
    file(RELATIVE_PATH _relative ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" _folder "${_relative}")
    string(REPLACE "/" "." _prefix "${_relative}")
    foreach(_src IN LISTS _tests)
        get_filename_component(_base ${_src} NAME_WE)
        set(_exe test_${_folder}_${_base})
        add_executable(${_exe} ${_src})
        target_include_directories(${_exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
        target_link_libraries(${_exe} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock
                              ${_main} trovela_warnings)
        set(_properties ENVIRONMENT "TROVELA_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
        if(_base IN_LIST T_RUN_SERIAL)
            list(APPEND _properties RUN_SERIAL TRUE)
        endif()
        if(_base IN_LIST T_NO_LEAK_CHECK)
            list(APPEND _properties ENVIRONMENT_MODIFICATION
                 "ASAN_OPTIONS=string_append::detect_leaks=0")
        endif()
        gtest_discover_tests(${_exe} DISCOVERY_MODE PRE_TEST
                             TEST_PREFIX "${_prefix}."
                             PROPERTIES ${_properties})
    endforeach()
endfunction()
