#pragma once
// Link the target test_support_gui_main into a GoogleTest executable whose tests need
// widgets: its main() creates the one QApplication of the run before any test, offscreen
// unless QT_QPA_PLATFORM says otherwise (test discovery runs without the tests'
// environment).  It replaces gtest_main.
