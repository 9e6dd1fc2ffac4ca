# The sound fixtures and the sink's monitor recording shared by the sound tests and benchmarks (included from both,
# made once).
if(NOT TARGET trovela_test_sound)
    add_library(trovela_test_sound STATIC ${CMAKE_CURRENT_LIST_DIR}/burst_wave.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/monitor_recording.cpp)
    target_include_directories(trovela_test_sound PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
    target_link_libraries(trovela_test_sound PRIVATE trovela_warnings)
endif()
