#pragma once
// What became of one save of a user's file, with the words an operator is shown.
#include <ostream>
#include <string>

#include "platform/Files.h"

namespace console {

struct SaveResult {
    enum class Status { Saved, Protected, Failed, Kept };
    static constexpr Status Saved = Status::Saved;
    static constexpr Status Protected = Status::Protected;  // read-only: left as it was
    static constexpr Status Failed = Status::Failed;        // nothing written (old file kept)
    // Not written on purpose: the file was there but could not be read this run, and a
    // file is never rewritten from what could not be read of it. Its read said so once.
    static constexpr Status Kept = Status::Kept;

    Status status = Status::Saved;
    std::string file;
    std::string reason;  // empty when saved

    bool ok() const { return status == Status::Saved; }
    // "<file>: <reason>", for a log line.
    std::string Describe() const;

    static SaveResult From(const std::string& file, const platform::ReplaceResult& replaced);

    friend bool operator==(const SaveResult& r, Status s) { return r.status == s; }
    friend std::ostream& operator<<(std::ostream& out, const SaveResult& r) {
        return out << (r.ok() ? "saved " : "not saved ") << r.Describe();
    }
};

}  // namespace console
