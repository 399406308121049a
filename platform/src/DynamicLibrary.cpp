#include "DynamicLibrary.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

namespace {

#if defined(__x86_64__)
constexpr unsigned kNativeMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kNativeMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr unsigned kNativeMachine = EM_386;
#elif defined(__arm__)
constexpr unsigned kNativeMachine = EM_ARM;
#elif defined(__riscv)
constexpr unsigned kNativeMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr unsigned kNativeMachine = EM_PPC64;
#else
#error "name this machine's ELF machine number"
#endif

constexpr unsigned char kNativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kNativeData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

bool ReadAt(int fd, void* buffer, size_t size, off_t offset) {
    char* p = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

// Whether [offset, offset + length) lies within a file of `size` bytes, without overflow.
bool Inside(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// The loader maps a library's segments as they are declared; pages past the end of a
// cut file then fault with SIGBUS inside dlopen, and a foreign file gives only a vague
// error. So before dlopen: a complete ELF shared object of this machine, or the reason
// it is not. (A file cut between this check and dlopen is not caught.)
bool CheckSharedObject(const std::string& path, std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        reason = path + ": " + std::strerror(errno);
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = path + ": not a regular file";
        return false;
    }
    const uint64_t size = uint64_t(st.st_size);
    const std::string sized = " (the file has " + std::to_string(size) + " bytes)";
    ElfW(Ehdr) header{};
    if (size < sizeof header || !ReadAt(fd, &header, sizeof header, 0)) {
        reason = path + ": not a shared library: too short for an ELF header" + sized;
        return false;
    }
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        reason = path + ": not a shared library: no ELF header";
        return false;
    }
    if (header.e_ident[EI_CLASS] != kNativeClass || header.e_ident[EI_DATA] != kNativeData ||
        header.e_machine != kNativeMachine) {
        reason = path + ": a library for another machine (ELF class " + std::to_string(header.e_ident[EI_CLASS]) +
                 ", byte order " + std::to_string(header.e_ident[EI_DATA]) + ", machine " +
                 std::to_string(header.e_machine) + ")";
        return false;
    }
    if (header.e_ident[EI_VERSION] != EV_CURRENT || header.e_type != ET_DYN) {
        reason = path + ": not a shared library (ELF type " + std::to_string(header.e_type) + ")";
        return false;
    }
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 || header.e_phnum == PN_XNUM ||
        !Inside(header.e_phoff, uint64_t(header.e_phnum) * sizeof(ElfW(Phdr)), size)) {
        reason = path + ": not a complete shared library: its program headers are missing or cut" + sized;
        return false;
    }
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!ReadAt(fd, segments.data(), segments.size() * sizeof(ElfW(Phdr)), off_t(header.e_phoff))) {
        reason = path + ": its program headers could not be read";
        return false;
    }
    bool loadable = false;
    for (const ElfW(Phdr) & s : segments) {
        if (s.p_type != PT_LOAD && s.p_type != PT_DYNAMIC) continue;
        loadable = loadable || s.p_type == PT_LOAD;
        if (!Inside(s.p_offset, s.p_filesz, size) || (s.p_type == PT_LOAD && s.p_filesz > s.p_memsz)) {
            reason = path + ": not a complete shared library: a segment ends at byte " +
                     std::to_string(uint64_t(s.p_offset) + uint64_t(s.p_filesz)) + sized;
            return false;
        }
    }
    if (!loadable) {
        reason = path + ": not a shared library: nothing to load";
        return false;
    }
    return true;
}

}  // namespace

DynamicLibrary::~DynamicLibrary() { Unload(); }

bool DynamicLibrary::Load(const std::string& path) {
    Unload();
    lastError_.clear();
    // A name without a folder is a search of the library path and is left to dlopen;
    // a file named by its path is checked first (a FIFO would also hold dlopen for ever).
    if (path.find('/') != std::string::npos && !CheckSharedObject(path, lastError_)) return false;
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* text = dlerror();
        lastError_ = text ? text : ("cannot load " + path);
        return false;
    }
    return true;
}

void DynamicLibrary::Unload() {
    if (handle_) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

void* DynamicLibrary::Symbol(const std::string& name) {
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
    if (!address) lastError_ = name + ": symbol is null";
    return address;
}

}  // namespace platform
