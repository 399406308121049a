// The loader refuses a cut or foreign library with its reason instead of mapping it
// (a cut library crashed dlopen with SIGBUS), and still loads the whole one.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <string>

#include "platform/DynamicLibrary.h"
#include "testsupport/Files.h"

namespace {

using platform::DynamicLibrary;

TEST(DynamicLibraryCheck, ACutOrForeignLibraryIsRefusedWithItsReason) {
    const std::string whole = testsupport::ReadFile(RT61_SIMULATOR);
    // The two cut cases keep the first 4 KiB and 64 KiB, so a library no longer than 64 KiB would
    // make the second cut the whole file.
    ASSERT_GT(whole.size(), 64u * 1024) << "the cuts below need a library longer than 64 KiB";
    testsupport::TempFolder folder;

    std::string foreign = whole;
    const uint16_t otherMachine = EM_S390;
    // Writes another machine number over e_machine in host byte order. That order matches the file
    // because the same library loads below, so only the machine check can refuse it.
    std::memcpy(&foreign[offsetof(Elf64_Ehdr, e_machine)], &otherMachine, sizeof otherMachine);
    std::string executable = whole;
    const uint16_t exec = ET_EXEC;
    // ET_EXEC is ELF type 2, which is the number the expected reason quotes.
    std::memcpy(&executable[offsetof(Elf64_Ehdr, e_type)], &exec, sizeof exec);

    // Each case names its temporary file and trace, and gives a substring its LastError must
    // contain. "cut-in-program-headers" keeps 64 + 20 = 84 bytes: the whole ELF header, then a cut
    // program header table.
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"cut-4k", whole.substr(0, 4096), "not a complete shared library: a segment ends at byte"},
        {"cut-64k", whole.substr(0, 64 * 1024), "not a complete shared library: a segment ends at byte"},
        {"cut-in-header", whole.substr(0, 40), "too short for an ELF header"},
        {"cut-in-program-headers", whole.substr(0, sizeof(Elf64_Ehdr) + 20), "program headers are missing or cut"},
        {"empty", "", "too short for an ELF header"},
        {"text", std::string(200, 'x'), "no ELF header"},
        {"foreign", foreign, "a library for another machine"},
        {"executable", executable, "not a shared library (ELF type 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / (std::string(c.name) + ".so");
        ASSERT_TRUE(testsupport::WriteFile(path, c.bytes));
        DynamicLibrary lib;
        EXPECT_FALSE(lib.Load(path));
        EXPECT_FALSE(lib.IsLoaded());
        // rfind with position 0 only matches at the start, so the message must begin with the path
        // and a colon, not merely mention it.
        EXPECT_EQ(lib.LastError().rfind(path + ": ", 0), 0u) << lib.LastError();
        EXPECT_NE(lib.LastError().find(c.reason), std::string::npos) << lib.LastError();
    }
    // A trailing slash names the folder itself. Only the failure is checked, not its reason.
    EXPECT_FALSE(DynamicLibrary().Load(folder.Path().string() + "/"));  // a folder

    // The unchanged library under another name must load and resolve an export, so the checks
    // above refuse only broken or foreign files.
    const std::string copy = folder / "RT61DLL.so";
    ASSERT_TRUE(testsupport::WriteFile(copy, whole));
    DynamicLibrary lib;
    ASSERT_TRUE(lib.Load(copy)) << lib.LastError();
    EXPECT_NE(nullptr, lib.Symbol("Rt61ApiOpen"));
}

}  // namespace
