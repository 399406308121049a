#pragma once
// Buffer addresses travel in 4-byte record fields, which cannot hold a 64-bit pointer.
// The caller lends its buffer for the length of one request: the process-wide table
// below hands out a 32-bit token for (pointer, size) and the driver turns the token
// back into the pointer, checking the byte count against the lent size.  A token of 0
// is never issued, and a token is gone once its lender is destroyed, so a stale or
// forged value reaches no memory.
#include <cstddef>
#include <cstdint>

namespace windriver {

class WinDriverUserBuffer {
public:
    WinDriverUserBuffer(void* data, std::size_t size);
    ~WinDriverUserBuffer();
    WinDriverUserBuffer(const WinDriverUserBuffer&) = delete;
    WinDriverUserBuffer& operator=(const WinDriverUserBuffer&) = delete;

    std::uint32_t Token() const { return token_; }

    // The driver's side: the buffer behind `token` when it holds at least `bytes`
    // bytes, else nullptr.
    static void* Resolve(std::uint32_t token, std::size_t bytes);

private:
    std::uint32_t token_ = 0;
};

}  // namespace windriver
