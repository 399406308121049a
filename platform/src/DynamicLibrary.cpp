#include "DynamicLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace platform {

DynamicLibrary::~DynamicLibrary() { Unload(); }

bool DynamicLibrary::Load(const std::string& path)
{
    Unload();
    lastError_.clear();
    // dlopen would wait on a FIFO at the name for ever; a name without a folder is a
    // search of the library path and is left to dlopen.
    struct stat st {};
    if (path.find('/') != std::string::npos && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        lastError_ = path + ": not a regular file";
        return false;
    }
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* text = dlerror();
        lastError_ = text ? text : ("cannot load " + path);
        return false;
    }
    return true;
}

void DynamicLibrary::Unload()
{
    if (handle_) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

void* DynamicLibrary::Symbol(const std::string& name)
{
    if (!handle_) {
        lastError_ = "no library loaded";
        return nullptr;
    }
    dlerror();
    void* address = dlsym(handle_, name.c_str());
    if (const char* text = dlerror()) {
        lastError_ = text;
        return nullptr;
    }
    if (!address)
        lastError_ = name + ": symbol is null";
    return address;
}

}  // namespace platform
