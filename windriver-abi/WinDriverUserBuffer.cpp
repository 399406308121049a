/*
 * Keeps the process-wide token table under one mutex. Each lender registers its pointer and size
 * under a fresh nonzero token, its destructor erases the entry, and Resolve looks a token up for
 * the driver.
 */
#include "windriver/WinDriverUserBuffer.h"

#include <mutex>
#include <unordered_map>

namespace windriver {

namespace {

struct Lent {
    void* data;
    std::size_t size;
};

struct TokenTable {
    std::mutex mutex;
    std::unordered_map<std::uint32_t, Lent> entries;
    std::uint32_t next = 1;
};

TokenTable& Table() {
    static TokenTable table;
    return table;
}

}  // namespace

WinDriverUserBuffer::WinDriverUserBuffer(void* data, std::size_t size) {
    TokenTable& t = Table();
    std::lock_guard lock(t.mutex);
    // Skip 0 and any value still lent out after the counter wraps.
    do {
        token_ = t.next++;
    } while (token_ == 0 || t.entries.count(token_) != 0);
    t.entries.emplace(token_, Lent{data, size});
}

WinDriverUserBuffer::~WinDriverUserBuffer() {
    TokenTable& t = Table();
    std::lock_guard lock(t.mutex);
    t.entries.erase(token_);
}

void* WinDriverUserBuffer::Resolve(std::uint32_t token, std::size_t bytes) {
    TokenTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find(token);
    // Unknown tokens, null buffers and short loans give nullptr: a 16-byte loan resolves for 16
    // bytes but not for 32. The pointer stays valid only while its lender exists.
    if (it == t.entries.end() || it->second.data == nullptr || it->second.size < bytes) return nullptr;
    return it->second.data;
}

}  // namespace windriver
