// The program's log file: one time-stamped line per event.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "QelInternal.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "platform/NamedMutex.h"
#include "platform/Process.h"

namespace {

using inhouse::ErrorLogObserver;
using inhouse::kErrorLogLineLimit;
using inhouse::kErrorLogPathLimit;
using inhouse::kMaxSecondsOfYear;

constexpr unsigned kLogMutexWaitMs = 100;

// The null device, which a caller that keeps the lines in memory names: writing it harms
// nothing, and it is never emptied.
bool IsNullDevice(const struct stat& st) { return S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3); }

// Always emptied: a file left from an earlier run never survives.  Only a regular file
// of our own naming is taken: a link planted at the name (a program run as root would
// truncate its target), a FIFO (would block) or a device is refused, and so is a second
// hard link to some other file.  Returns the descriptor, or -1 with errno set.
int CreateLogFile(const std::string& path, mode_t mode = 0644) {
    struct stat there {};
    if (::lstat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode) && !IsNullDevice(there)) {
        errno = S_ISLNK(there.st_mode) ? ELOOP : EINVAL;  // the reason; open checks again
        return -1;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) return -1;
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (IsNullDevice(st)) {
        return fd;
    } else if (!S_ISREG(st.st_mode) || st.st_nlink > 1) {
        error = EINVAL;
    } else if (::ftruncate(fd, 0) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// The previous run's log becomes <name>.1 (one generation), so a crash followed by a
// restart does not wipe its record.  Only a regular file of its own is moved (the same
// rule as for emptying it); the move keeps its mode and costs nothing however long the
// log.  Returns the mode the new log is created with: the old one's, or 0644.
mode_t KeepPreviousLog(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) return 0644;
    const std::string kept = path + ".1";
    if (::rename(path.c_str(), kept.c_str()) != 0)
        std::fprintf(stderr, "%s: the previous log could not be kept as %s: %s\n", path.c_str(), kept.c_str(),
                     std::strerror(errno));
    return st.st_mode & 07777;
}

std::string OpenFailureReason(int error) {
    if (error == ELOOP) return "a link is at its name";
    if (error == EINVAL) return "not a regular file of its own";
    std::string text = std::strerror(error);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Bytes written, which may be fewer than asked when the disk fills.
size_t WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return data.size() - left;
}

}  // namespace

qelerrorlog::qelerrorlog(const char* fileName, ErrorLogObserver observer)
    : clock_(std::make_unique<Ctimerclass>()), observer_(std::move(observer)) {
    path_ = fileName ? fileName : "ErrorLog.Log";
    // A longer path would not fit the original's fixed buffer; such a log writes nothing.
    pathRefused_ = path_.size() > kErrorLogPathLimit;
    mutex_ = std::make_unique<platform::NamedMutex>("ERRORLOGGING_" + FileBaseName(path_) +
                                                    FormatFixedCompact(platform::CurrentProcessId(), 12, 0));
    if (pathRefused_) {
        std::fprintf(stderr, "%s: the log could not be opened: path longer than %zu characters\n", path_.c_str(),
                     kErrorLogPathLimit);
    } else {
        mode_ = KeepPreviousLog(path_);
        int fd = OpenLog();
        if (fd >= 0) ::close(fd);
    }
    observerSet_ = observer_ ? 1 : 0;
    line_.reserve(256);
}

int qelerrorlog::OpenLog() {
    int fd = CreateLogFile(path_, mode_);
    if (fd < 0) {
        // Said once until the log opens again: a program without its log must not be silent.
        if (!openFailureSaid_)
            std::fprintf(stderr, "%s: the log could not be opened: %s\n", path_.c_str(),
                         OpenFailureReason(errno).c_str());
        openFailureSaid_ = true;
        return -1;
    }
    openFailureSaid_ = false;
    lastByte_ = '\n';
    return fd;
}

qelerrorlog::~qelerrorlog() {
    // The file is normally closed by LogProgramEnd; a log dropped without it must not leak.
    if (fd_ >= 0) ::close(fd_);
}

const std::string& qelerrorlog::MutexName() const { return mutex_->Name(); }

void qelerrorlog::CloseFile() {
    struct CloseJob final : inhouse::FairGate::Job {
        explicit CloseJob(int& fd) : fd_(fd) {}
        void Run() override {
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
        }
        int& fd_;
    } job(fd_);
    gate_.Do(job, *this, std::chrono::milliseconds(kLogMutexWaitMs));
}

double qelerrorlog::TimeNow() {
    std::lock_guard<std::mutex> lock(clockGuard_);
    return clock_->Now();
}

std::string qelerrorlog::LastLine() const {
    if (!mutex_->Wait(kLogMutexWaitMs)) return {};
    std::string copy = line_;
    mutex_->Release();
    return copy;
}

bool qelerrorlog::Begin(std::chrono::milliseconds left) {
    return mutex_->Wait(left.count() > 0 ? static_cast<unsigned>(left.count()) : 0);
}

void qelerrorlog::End() { mutex_->Release(); }

void qelerrorlog::WriteLine(const std::string& text, int32_t code) {
    if (pathRefused_ || !mutex_) return;
    // Done on this thread or on the one whose turn it is; the observer runs here, after.
    struct LineJob final : inhouse::FairGate::Job {
        LineJob(qelerrorlog& log, const std::string& text, int32_t code, bool observe)
            : log_(log), text_(text), code_(code), observe_(observe) {}
        void Run() override { written_ = log_.WriteInTurn(text_, code_, observe_ ? &observed_ : nullptr); }
        qelerrorlog& log_;
        const std::string& text_;
        int32_t code_;
        bool observe_;
        bool written_ = false;
        std::string observed_;
    } job(*this, text, code, observerSet_ != 0);
    if (gate_.Do(job, *this, std::chrono::milliseconds(kLogMutexWaitMs)) && job.written_ && job.observe_)
        observer_(job.observed_);
}

bool qelerrorlog::WriteInTurn(const std::string& text, int32_t code, std::string* observed) {
    if (fd_ < 0) fd_ = OpenLog();
    if (fd_ < 0) return false;
    bool written = false;
    try {
        std::string remark;
        double reading;
        {
            std::lock_guard<std::mutex> lock(clockGuard_);
            reading = clock_->Now();
            if (reading > kMaxSecondsOfYear) {
                clock_->Restart();
                reading = clock_->Now();
                remark += "  >>>> HAD TO REINIT ErrorLog TIMER";
            }
            if (!(reading >= 0.000001)) {
                // The new clock is made before the old one goes, so it gets another mutex.
                auto fresh = std::make_unique<Ctimerclass>();
                clock_ = std::move(fresh);
                reading = clock_->Now();
                remark += "  >>>> HAD TO USE THE CPU TIME";
            }
        }
        // "%06d  " by hand: a sign, then at least six digits (five after a minus sign).
        char prefix[24];
        char* p = prefix + sizeof prefix;
        *--p = ' ';
        *--p = ' ';
        long long magnitude = code < 0 ? -static_cast<long long>(code) : code;
        int digits = 0;
        do {
            *--p = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
            ++digits;
        } while (magnitude > 0);
        for (int width = code < 0 ? 5 : 6; digits < width; ++digits) *--p = '0';
        if (code < 0) *--p = '-';
        line_.assign(p, static_cast<size_t>(prefix + sizeof prefix - p));
        inhouse::detail::AppendTimeOfYearMicro(line_, reading);
        line_ += "  ";
        // Cut the text, never the time stamp, the remark or the line end.
        size_t room = kErrorLogLineLimit - 2 - line_.size() - remark.size();
        line_.append(text, 0, std::min(text.size(), room));
        line_ += remark;
        line_ += "\r\n";
        // A line cut by a full disk is ended first, so the next one starts a line of its own.
        const char* resume = lastByte_ == '\n' ? "" : lastByte_ == '\r' ? "\n" : "\r\n";
        std::string resumed;
        if (*resume) resumed = resume + line_;
        const std::string& out = *resume ? resumed : line_;
        const size_t done = WriteAll(fd_, out);
        if (done > 0) lastByte_ = out[done - 1];
        written = done == out.size();
    } catch (...) {
        written = false;
    }
    if (written && observed) *observed = line_;  // line_ is the next writer's once the turn goes
    return written;
}
