/*
 * Replaces read for the whole process. Once a FailingReads names a file, reads on any descriptor
 * with that file's inode succeed readsFirst times, then fail with EIO until Disarm or destruction.
 * Every other read goes to the next read in link order.
 */
#include "testsupport/ReadFault.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace {

std::atomic<ino_t> g_armedInode{0};
std::atomic<int> g_readsLeft{0};

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t count) {
    using ReadFn = ssize_t (*)(int, void*, size_t);
    static const ReadFn real = reinterpret_cast<ReadFn>(::dlsym(RTLD_NEXT, "read"));
    if (const ino_t armed = g_armedInode.load(); armed != 0) {
        struct stat st {};
        // With readsFirst 2, fetch_sub returns 2 and then 1, so those reads pass; from 0 downward
        // each read gets EIO.
        if (::fstat(fd, &st) == 0 && st.st_ino == armed && g_readsLeft.fetch_sub(1) <= 0) {
            errno = EIO;
            return -1;
        }
    }
    return real(fd, buf, count);
}

namespace testsupport {

FailingReads::FailingReads(const std::filesystem::path& file, int readsFirst) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) throw std::runtime_error("FailingReads: no file " + file.string());
    // The count is set first, so a read that sees the new inode also sees the new count.
    g_readsLeft = readsFirst;
    g_armedInode = st.st_ino;
}

FailingReads::~FailingReads() { Disarm(); }

void FailingReads::Disarm() { g_armedInode = 0; }

}  // namespace testsupport
