/*
 * Builds a save's status and its operator-facing text from the platform's replace result.
 */
#include "console/SaveResult.h"

namespace console {

std::string SaveResult::Describe() const { return reason.empty() ? file : file + ": " + reason; }

SaveResult SaveResult::From(const std::string& file, const platform::ReplaceResult& replaced) {
    SaveResult r;
    r.file = file;
    if (replaced.ok()) return r;
    // Only a read-only refusal becomes Protected; every other failure is Failed.
    r.status = replaced.status == platform::ReplaceStatus::ReadOnly ? Status::Protected : Status::Failed;
    r.reason = replaced.Reason();
    return r;
}

}  // namespace console
