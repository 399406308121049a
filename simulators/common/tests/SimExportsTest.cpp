// The export check read against the C library, whose dynamic symbols have every kind.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "sim/SimExports.h"
#include "testsupport/Files.h"

using simtest::ExportedSymbols;
using simtest::ExportsExactly;

namespace {

// Found through the C library's own handle: under a sanitizer, the address of printf
// is the sanitizer's interceptor, in another library.
std::string CLibrary() {
    void* handle = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return "";
    void* own = dlsym(handle, "gnu_get_libc_version");
    Dl_info info{};
    const bool found = own && dladdr(own, &info) && info.dli_fname;
    dlclose(handle);
    return found ? info.dli_fname : "";
}

}  // namespace

TEST(SimExports, CountsEveryKindTheLinkerBindsAndNoImport) {
    const std::string libc = CLibrary();
    ASSERT_FALSE(libc.empty());
    const auto names = ExportedSymbols(libc);
    // A function, a weak object, an indirect function (on x86-64) and a thread-local.
    for (const char* name : {"printf", "environ", "strchr", "errno"}) EXPECT_TRUE(names.count(name)) << name;
    EXPECT_FALSE(names.count("_dl_argv"));  // the C library takes it from the dynamic linker

    EXPECT_TRUE(ExportsExactly(libc, names));
    const auto onlyPrintf = ExportsExactly(libc, {"printf", "NoSuchEntryPoint"});
    ASSERT_FALSE(onlyPrintf);
    const std::string why = onlyPrintf.message();
    EXPECT_NE(why.find("lacks: NoSuchEntryPoint;"), std::string::npos) << why;
    EXPECT_NE(why.find(" environ "), std::string::npos) << why;
    EXPECT_EQ(why.find(" printf "), std::string::npos) << why;
}

TEST(SimExports, WhatIsNoSharedLibraryFailsTheCheck) {
    testsupport::TempFolder temp("simexports");
    testsupport::WriteFile(temp / "text.so", "not a library");
    testsupport::WriteFile(temp / "short.so", "\x7f"
                                              "ELF");
    for (const std::string file : {"text.so", "short.so", "absent.so"}) {
        EXPECT_THROW(ExportedSymbols((temp / file).string()), std::runtime_error) << file;
        EXPECT_FALSE(ExportsExactly((temp / file).string(), {"Rt61ApiOpen"})) << file;
    }
}
