#include "Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <vector>

namespace platform {

FileAttributes GetFileAttributes(const std::string& path)
{
    FileAttributes a;
    struct stat st{};
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return a;
    a.exists = true;
    a.directory = S_ISDIR(st.st_mode);
    // A file with no write bit at all counts as read-only even for root, as the
    // read-only attribute of the original platform binds administrators too.
    a.readOnly = access(path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0;
    a.normal = S_ISREG(st.st_mode) && !a.readOnly;
    return a;
}

std::string CurrentDirectory()
{
    std::vector<char> buf(PATH_MAX);
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

bool ChangeDirectory(const std::string& path) { return !path.empty() && chdir(path.c_str()) == 0; }

namespace {

std::string FolderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

namespace {

ReplaceStatus StatusOf(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ReplaceStatus::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
        return ReplaceStatus::NotPermitted;
    default:
        return ReplaceStatus::Failed;
    }
}

ReplaceResult Failure(int error) { return {StatusOf(error), error}; }

bool WriteAllBytes(int fd, std::string_view data, int& error)
{
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (n == 0) {
            error = ENOSPC;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

void SyncFolderOf(const std::string& path)
{
    int dir = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

}  // namespace

std::string ReplaceResult::Reason() const
{
    switch (status) {
    case ReplaceStatus::Ok:
        return {};
    case ReplaceStatus::NoSpace:
        return "no space left on the device";
    case ReplaceStatus::ReadOnly:
        return "the file is read-only";
    case ReplaceStatus::NotRegularFile:
        return "not a regular file";
    case ReplaceStatus::NotPermitted:
    case ReplaceStatus::Failed:
        break;
    }
    std::string text = error ? std::strerror(error) : "failed";
    if (!text.empty())
        text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

ReplaceResult ReplaceFileSafely(const std::string& path, std::string_view data, ReplaceOptions options)
{
    if (path.empty())
        return {ReplaceStatus::Failed, ENOENT};

    struct stat old{};
    bool existingFile = false;
    if (lstat(path.c_str(), &old) == 0) {
        if (S_ISREG(old.st_mode)) {
            existingFile = true;
            if (options.refuseReadOnly && (access(path.c_str(), W_OK) != 0 || (old.st_mode & 0222) == 0))
                return {ReplaceStatus::ReadOnly, EACCES};
        } else if (!S_ISLNK(old.st_mode)) {
            return {ReplaceStatus::NotRegularFile, S_ISDIR(old.st_mode) ? EISDIR : EINVAL};
        }
    } else if (errno != ENOENT) {
        return Failure(errno);
    }

    static std::atomic<unsigned> counter{0};
    const std::string temp = path + ".~" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    // A new file gets 0666 less the umask from the kernel itself (reading the umask is
    // not thread-safe); an old file's exact mode is put back below.
    const bool keepMode = existingFile || options.mode >= 0;
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, keepMode ? 0600 : 0666);
    if (fd < 0)
        return Failure(errno);

    int error = 0;
    bool ok = true;
    if (keepMode) {
        const mode_t mode = options.mode >= 0 ? mode_t(options.mode) : (old.st_mode & 07777);
        if (fchmod(fd, mode) != 0) {
            error = errno;
            ok = false;
        }
    }
    if (ok && existingFile) {
        // Root saving a user's file must not hand it to root; a plain user cannot change
        // the owner and keeps what the folder gives, which is the best that can be had.
        struct stat mine{};
        if (fstat(fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid)) {
            if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, uid_t(-1), old.st_gid) != 0) {
                // Keeping the group failed too: the mode must not give the new group more.
                fchmod(fd, (options.mode >= 0 ? mode_t(options.mode) : (old.st_mode & 07777)) & ~mode_t(0070));
            }
        }
    }
    ok = ok && WriteAllBytes(fd, data, error);
    if (ok && options.sync && fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok) {
        bool swapped = false;
        if (options.exchange && existingFile) {
            if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
                swapped = true;
                unlink(temp.c_str());  // now the old content
            }
        }
        if (!swapped && rename(temp.c_str(), path.c_str()) != 0) {
            error = errno;
            ok = false;
        }
    }
    if (!ok) {
        unlink(temp.c_str());
        if (error == EISDIR)
            return {ReplaceStatus::NotRegularFile, error};
        return Failure(error);
    }
    if (options.sync)
        SyncFolderOf(path);
    return {};
}

std::string ReadResult::Reason() const
{
    switch (status) {
    case ReadStatus::Ok:
        return {};
    case ReadStatus::Missing:
        return "no such file";
    case ReadStatus::NotRegularFile:
        return "not a regular file";
    case ReadStatus::Failed:
        break;
    }
    std::string text = error ? std::strerror(error) : "failed";
    if (!text.empty())
        text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

ReadResult ReadRegularFile(const std::string& path, std::string& content)
{
    content.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {ReadStatus::Missing, errno};
        return {ReadStatus::Failed, errno};
    }
    struct stat st{};
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        return {ReadStatus::Failed, error};
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return {ReadStatus::NotRegularFile, S_ISDIR(st.st_mode) ? EISDIR : EINVAL};
    }
    if (st.st_size > 0)
        content.reserve(size_t(st.st_size));
    char buf[16384];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            content.clear();
            return {ReadStatus::Failed, error};
        }
        if (n == 0)
            break;
        content.append(buf, size_t(n));
    }
    close(fd);
    return {ReadStatus::Ok, 0, unsigned(st.st_mode & 07777)};
}

bool AnyFileMatches(const std::string& folder, const std::string& prefix, const std::string& suffix)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.size() < prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        struct stat st{};
        std::string full = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace platform
