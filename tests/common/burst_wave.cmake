# The sound fixtures shared by the end-to-end tests and the MP3 benchmark (included from both,
# made once).
if(NOT TARGET trovela_test_sound)
    add_library(trovela_test_sound STATIC ${CMAKE_CURRENT_LIST_DIR}/burst_wave.cpp)
    target_include_directories(trovela_test_sound PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
    target_link_libraries(trovela_test_sound PRIVATE trovela_warnings)
endif()
