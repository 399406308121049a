#pragma once
// What a substitute card library exports, read from its file: the one check both
// simulators' tests make of each build.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <span>
#include <string>

namespace simtest {

// The symbols a shared library file offers for binding: the defined, non-local entries
// of its dynamic symbol table. Throws std::runtime_error for what is no 64-bit ELF file.
std::set<std::string> ExportedSymbols(const std::string& path);

// `names` less `without`, plus `with`: the entry points one build must export.
std::set<std::string> EntryPoints(std::span<const char* const> names, std::initializer_list<const char*> without,
                                  std::initializer_list<const char*> with);

// Success when the library at `path` exports `expected` and nothing else; otherwise the
// names it lacks and the names it has over.
::testing::AssertionResult ExportsExactly(const std::string& path, const std::set<std::string>& expected);

}  // namespace simtest
