#pragma once
// The two consoles as a test that runs them whole sees them: the program, its card
// library and the files it keeps in its start-up folder.  One row per console for the
// tables of parameterised tests; what a test checks beyond the files it keeps in its own
// table.
namespace testsupport {

struct ConsoleFiles {
    const char* program;       // file name in the bin folder
    const char* library;       // the substitute card library, loaded from the start-up folder
    const char* simulatorIni;  // the library's settings, read beside it
    const char* log;           // while SYSTEM/ERLOGS exists; else its file name in the start-up folder
    const char* positions;
    const char* configuration;
};

inline constexpr ConsoleFiles kRt61Files{"Rt61P",        "RT61DLL.so", "RT61SIM.INI", "SYSTEM/ERLOGS/Rt61App.Log",
                                         "Rt61Last.pos", "RT61CFG.CFG"};
inline constexpr ConsoleFiles kRt60Files{"Rt60P",        "RT63DLL.so",  "RT63SIM.INI", "SYSTEM/ERLOGS/Rt60PApp.Log",
                                         "Rt63Last.pos", "RT60PCFG.CFG"};

}  // namespace testsupport
