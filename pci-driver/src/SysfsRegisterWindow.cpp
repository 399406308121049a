/*
 * Opens a PLX bridge's register window through a sysfs resource file and returns it as a
 * PlxRegisterAccess. An I/O BAR keeps the file open and moves each byte with pread or pwrite at
 * the register offset. A memory BAR is mapped once, its descriptor is closed at once, and bytes go
 * through the mapping. Both kinds refuse any offset of 256 or more.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pcidrv/PlxRegisterAccess.h"

namespace pcidrv {
namespace {

// Only the first 256 bytes (the local configuration registers) are ever reached.
constexpr std::uint64_t kWindowBytes = 0x100;

class IoResourceWindow final : public PlxRegisterAccess {
public:
    explicit IoResourceWindow(int fd) : fd_(fd) {}
    ~IoResourceWindow() override { ::close(fd_); }
    bool ReadByte(std::uint32_t offset, std::uint8_t& value) override {
        return offset < kWindowBytes && ::pread(fd_, &value, 1, offset) == 1;
    }
    bool WriteByte(std::uint32_t offset, std::uint8_t value) override {
        return offset < kWindowBytes && ::pwrite(fd_, &value, 1, offset) == 1;
    }

private:
    int fd_;
};

class MemoryResourceWindow final : public PlxRegisterAccess {
public:
    MemoryResourceWindow(void* mapping, std::size_t length, std::size_t inPage)
        : mapping_(mapping), base_(static_cast<volatile std::uint8_t*>(mapping) + inPage), length_(length) {}
    // Unmaps the same length that was mapped.
    ~MemoryResourceWindow() override { ::munmap(mapping_, length_); }
    bool ReadByte(std::uint32_t offset, std::uint8_t& value) override {
        if (offset >= kWindowBytes) return false;
        value = base_[offset];
        return true;
    }
    bool WriteByte(std::uint32_t offset, std::uint8_t value) override {
        if (offset >= kWindowBytes) return false;
        base_[offset] = value;
        return true;
    }

private:
    void* mapping_;
    // Volatile so the compiler never merges or drops a register access.
    volatile std::uint8_t* base_;
    std::size_t length_;
};

}  // namespace

std::unique_ptr<PlxRegisterAccess> OpenSysfsRegisterWindow(const std::string& resourceFile, bool memory,
                                                           std::uint64_t start, std::uint64_t size, std::string& why) {
    if (size < kWindowBytes) {
        why = "its register window is smaller than 256 bytes";
        return nullptr;
    }
    const int fd = ::open(resourceFile.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        why = resourceFile + " could not be opened: " + std::strerror(errno);
        return nullptr;
    }
    // The I/O window takes ownership of the descriptor and closes it when destroyed.
    if (!memory) return std::make_unique<IoResourceWindow>(fd);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto inPage = static_cast<std::size_t>(start % page);
    // The mapping is rounded up to whole pages; with 4096-byte pages and a start of 0x...080,
    // inPage is 0x80 and length is (0x80 + 0x100 + 0xFFF) / 0x1000 pages, one page.
    const std::size_t length = (inPage + kWindowBytes + page - 1) / page * page;
    void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // Saved before close, which may change errno.
    const int error = errno;
    ::close(fd);
    if (base == MAP_FAILED) {
        why = resourceFile + " could not be mapped: " + std::strerror(error);
        return nullptr;
    }
    return std::make_unique<MemoryResourceWindow>(base, length, inPage);
}

}  // namespace pcidrv
