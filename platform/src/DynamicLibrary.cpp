#include "DynamicLibrary.h"

#include <dlfcn.h>

namespace platform {

DynamicLibrary::~DynamicLibrary() { Unload(); }

bool DynamicLibrary::Load(const std::string& path)
{
    Unload();
    lastError_.clear();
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
