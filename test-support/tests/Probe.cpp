// The child of the harness tests: says where it runs and what it got, then ends as told.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    char cwd[4096] = {};
    if (!getcwd(cwd, sizeof cwd)) return 90;
    std::printf("cwd=%s\n", cwd);
    for (int i = 1; i < argc; ++i) std::printf("arg=%s\n", argv[i]);
    const char* probe = std::getenv("PROBE_VALUE");
    std::printf("PROBE_VALUE=%s\n", probe ? probe : "(unset)");
    std::printf("HOME=%s\n", std::getenv("HOME") ? "set" : "(unset)");
    std::fflush(stdout);
    std::fputs("to stderr\n", stderr);
    if (argc > 1 && std::strcmp(argv[1], "wait") == 0) {
        pause();  // until a signal ends it
        return 3;
    }
    return argc > 1 ? std::atoi(argv[1]) : 0;
}
