#pragma once
// Run-time loading of a shared library and look-up of its exports by name.
#include <string>

namespace platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // False with LastError() set. A path with a folder must name a complete ELF shared
    // object of this machine (header, program headers and every load segment within the
    // file) before the loader sees it: a cut or foreign file, or anything that is not a
    // regular file (FIFO, device, folder), is refused with the reason, never mapped.
    bool Load(const std::string& path);
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }
    void* Symbol(const std::string& name);  // nullptr when missing (LastError() set)
    const std::string& LastError() const { return lastError_; }

private:
    void* handle_ = nullptr;
    std::string lastError_;
};

}  // namespace platform
