// Started by the process tests: writes what it received so the test can check that no
// shell came between (arguments verbatim), that no descriptor leaked and its priority.
#include <dirent.h>
#include <sys/resource.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string fds;
    if (DIR* d = opendir("/proc/self/fd")) {
        const int own = dirfd(d);
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            int fd = std::atoi(e->d_name);
            if (fd > 2 && fd != own) fds += std::to_string(fd) + " ";
        }
        closedir(d);
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out) return 3;
    std::fprintf(out, "nice=%d\nfds=%s\n", getpriority(PRIO_PROCESS, 0), fds.c_str());
    for (int i = 2; i < argc; ++i) std::fprintf(out, "[%s]\n", argv[i]);
    std::fclose(out);
    if (argc > 2 && std::string(argv[2]) == "--linger")
        for (;;) pause();
    return 0;
}
