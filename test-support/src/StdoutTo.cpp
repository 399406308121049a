// test_support_stdout_to FILE PROGRAM [ARGUMENT...]: runs PROGRAM with its standard output
// on FILE (e.g. /dev/full to see a lost report), for a ChildProcess whose own output
// files cannot be that. No shell: the argument vector is passed on as it is.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: test_support_stdout_to FILE PROGRAM [ARGUMENT...]\n", stderr);
        return 125;
    }
    const int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::dup2(fd, 1) < 0) {
        std::fprintf(stderr, "test_support_stdout_to: %s: %s\n", argv[1], std::strerror(errno));
        return 125;
    }
    ::execv(argv[2], argv + 2);
    std::fprintf(stderr, "test_support_stdout_to: cannot run %s: %s\n", argv[2], std::strerror(errno));
    return 127;
}
