#pragma once
// Reads that fail with EIO, for tests of what a program does with a file it could not
// read.  Linking test_support_read_fault gives the test executable its own read(), which
// stands in for the C library's everywhere in the process; it passes every read through
// until a test arms it.
#include <filesystem>

namespace testsupport {

// While it lives, reads of the file (by inode, whatever the name or handle) fail with EIO
// once `readsFirst` reads of it have succeeded; the file must exist when it is armed.
class FailingReads {
public:
    explicit FailingReads(const std::filesystem::path& file, int readsFirst = 0);
    ~FailingReads();
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;
    // Lets the reads through again before the end of the scope.
    void Disarm();
};

}  // namespace testsupport
