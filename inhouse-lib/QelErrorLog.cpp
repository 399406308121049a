// The program's log file: one time-stamped line per event.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "QelInternal.h"
#include "QelWinSpeakerUnit.h"
#include "platform/NamedMutex.h"
#include "platform/Process.h"

namespace {

constexpr unsigned LogMutexWaitMs = 100;

int CreateLogFile(const std::string& path) {
    // Always created anew: a file left from an earlier run never survives.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

qelerrorlog::qelerrorlog(const char* fileName, ErrorLogObserver observer)
    : clock_(std::make_unique<Ctimerclass>()), observer_(std::move(observer)) {
    path_ = fileName ? fileName : "ErrorLog.Log";
    // A longer path would not fit the original's fixed buffer; such a log writes nothing.
    pathRefused_ = path_.size() > ErrorLogPathLimit;
    mutex_ = std::make_unique<platform::NamedMutex>(
        "ERRORLOGGING_" + FileBaseName(path_) + FormatFixedCompact(platform::CurrentProcessId(), 12, 0));
    if (!pathRefused_) {
        int fd = CreateLogFile(path_);
        if (fd >= 0) ::close(fd);
    }
    observerSet_ = observer_ ? 1 : 0;
    line_.reserve(256);
}

qelerrorlog::~qelerrorlog() {
    // The file is normally closed by LogProgramEnd; a log dropped without it must not leak.
    if (fd_ >= 0) ::close(fd_);
}

const std::string& qelerrorlog::MutexName() const { return mutex_->Name(); }

void qelerrorlog::CloseFile() {
    if (!Lock()) return;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    Unlock();
}

double qelerrorlog::TimeNow() {
    std::lock_guard<std::mutex> lock(clockGuard_);
    return clock_->Now();
}

std::string qelerrorlog::LastLine() const {
    if (!mutex_->Wait(LogMutexWaitMs)) return {};
    std::string copy = line_;
    mutex_->Release();
    return copy;
}

bool qelerrorlog::Lock() {
    std::chrono::milliseconds left{};
    if (!gate_.Enter(std::chrono::milliseconds(LogMutexWaitMs), left)) return false;
    if (mutex_->Wait(left.count() > 0 ? static_cast<unsigned>(left.count()) : 0)) return true;
    gate_.Leave();
    return false;
}

void qelerrorlog::Unlock() {
    mutex_->Release();
    gate_.Leave();
}

void qelerrorlog::WriteLine(const std::string& text, int32_t code) {
    if (pathRefused_ || !mutex_ || !Lock()) return;
    if (fd_ < 0) fd_ = CreateLogFile(path_);
    if (fd_ < 0) {
        Unlock();
        return;
    }
    bool written = false;
    try {
        std::string remark;
        double reading;
        {
            std::lock_guard<std::mutex> lock(clockGuard_);
            reading = clock_->Now();
            if (reading > MaxSecondsOfYear) {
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
        inhouse_detail::AppendTimeOfYearMicro(line_, reading);
        line_ += "  ";
        // Cut the text, never the time stamp, the remark or the line end.
        size_t room = ErrorLogLineLimit - 2 - line_.size() - remark.size();
        line_.append(text, 0, std::min(text.size(), room));
        line_ += remark;
        line_ += "\r\n";
        written = WriteAll(fd_, line_);
    } catch (...) {
        written = false;
    }
    std::string observed;
    if (written && observerSet_) observed = line_;  // line_ is shared once the mutex goes
    Unlock();
    if (written && observerSet_) observer_(observed);
}
