# Card windows, panels, the main window and the Rt60P program.
add_library(rt63_forms STATIC
  forms/Rt63Console.h
  forms/TRt63AppMainForm.cpp forms/TRt63AppMainForm.h
  forms/TRt63MmiForm.cpp forms/TRt63MmiForm.h
  forms/TBitsyncMmiForm.cpp forms/TBitsyncMmiForm.h
  forms/TBitsyncLaMmiForm.cpp forms/TBitsyncLaMmiForm.h)
set_target_properties(rt63_forms PROPERTIES AUTOMOC ON)
target_include_directories(rt63_forms PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/forms)
target_link_libraries(rt63_forms PUBLIC rt63_poll irig_panel inhouse_gui inhouse_system Qt6::Widgets)

add_executable(Rt60P forms/main.cpp)
target_link_libraries(Rt60P PRIVATE rt63_forms)

suite_test(rt63_gui_test
  SOURCES tests/GuiTest.cpp tests/TestSupport.cpp
  LIBS rt63_forms Qt6::Test
  LABELS rt63 gui)
target_compile_definitions(rt63_gui_test PRIVATE RT63_FAKE_DIR="${RT63_FAKE_DIR}")
add_dependencies(rt63_gui_test rt63_fake_dll)

suite_test(rt63_e2e_test
  SOURCES tests/EndToEndTest.cpp
  LIBS inhouse
  LABELS rt63 e2e)
add_dependencies(rt63_e2e_test Rt60P)
if(TARGET rt63_simulator)
  add_dependencies(rt63_e2e_test rt63_simulator)
endif()

add_executable(rt63_screenshot tools/Screenshot.cpp)
target_link_libraries(rt63_screenshot PRIVATE rt63_forms)
