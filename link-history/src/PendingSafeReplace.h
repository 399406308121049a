#pragma once
// Stand-in for platform::ReplaceFileSafely, which is on its way to main: the same
// declaration, carried over the platform's atomic replace.  Delete this file and include
// the platform header once main has it; the callers do not change.
#include <string>
#include <string_view>

#include "Files.h"

namespace platform {

struct ReplaceOptions {};

class ReplaceResult {
public:
    explicit ReplaceResult(std::string reason = {}) : reason_(std::move(reason)) {}
    bool ok() const { return reason_.empty(); }
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

inline ReplaceResult ReplaceFileSafely(const std::string& path, std::string_view data, ReplaceOptions = {})
{
    const FileAttributes attributes = GetFileAttributes(path);
    if (attributes.exists && attributes.directory) return ReplaceResult("the target is a folder");
    if (!ReplaceFileAtomically(path, std::string(data))) return ReplaceResult("the file could not be written");
    return ReplaceResult();
}

}  // namespace platform
