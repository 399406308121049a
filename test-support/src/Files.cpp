/*
 * File helpers for tests: ReadFile and WriteFile move bytes unchanged in binary mode. TempFolder
 * makes a unique folder under the temporary directory and removes it, with everything inside, when
 * destroyed unless it was kept.
 */
#include "testsupport/Files.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    // False when the file could not be opened, written or closed.
    return bool(out);
}

TempFolder::TempFolder(std::string_view prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder from " + pattern);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    if (keep_ || path_.empty()) return;
    std::error_code ec;
    // Read-only leftovers of a test must not block the clean-up.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    // The walk is pre-order, so each directory is made writable before its entries are reached; it
    // stops at the first error.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

}  // namespace testsupport
