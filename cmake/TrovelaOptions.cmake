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

# Declares the library of one source folder: every .cpp of the folder (and its
# sub-folders) goes in, the folder's parent (src/) is the include root.
function(trovela_folder_library name)
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(_sources MATCHES "\\.cpp")
        add_library(${name} STATIC ${_sources})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} PRIVATE trovela_warnings)
    else()
        # A folder whose code has not landed yet still gives its name to link against.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    endif()
endfunction()

# One test program per *_test.cpp file of the calling tests/ folder, so a
# broken test file never stops the others from building.
function(trovela_folder_tests)
    cmake_parse_arguments(T "QT" "" "LIBS" ${ARGN})
    if(T_QT)
        set(_main trovela_test_main_qt)
    else()
        set(_main trovela_test_main)
    endif()
    file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    foreach(_src IN LISTS _tests)
        get_filename_component(_base ${_src} NAME_WE)
        set(_exe test_${_folder}_${_base})
        add_executable(${_exe} ${_src})
        target_include_directories(${_exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
        target_link_libraries(${_exe} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock
                              ${_main} trovela_warnings)
        gtest_discover_tests(${_exe} DISCOVERY_MODE PRE_TEST
                             TEST_PREFIX "${_folder}."
                             PROPERTIES ENVIRONMENT "TROVELA_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
    endforeach()
endfunction()
