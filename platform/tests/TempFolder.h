/*
 * Gives a test a scratch folder under the system temporary directory, plus helpers that write and
 * read whole files. Paths built with operator/ are plain strings passed to WriteFile and ReadFile.
 */
#pragma once
// A private temporary folder removed with everything in it at the end of a test.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct TempFolder {
    std::string path;
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "platformXXXXXX").string();
        // mkdtemp replaces the XXXXXX in the pattern's own buffer, so path receives the finished
        // name.
        path = mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline void WriteFile(const std::string& path, const std::string& text)
{
    // Binary mode writes line ends byte for byte, with no translation.
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}
