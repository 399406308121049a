/*
 * Stands in for the driver device in the sniffer's tests. Each Control call is dispatched on its
 * request code and answered from the cards a test has filled in, so the code under test sees
 * whatever scan counts, configuration reads, registrations and transfers the test chose. Scan
 * copies the listed cards' IDs and locations. Card info and configuration reads find a card by
 * bus, slot and function. Registration finds a card by its resource list and remembers it, so that
 * card's transferStatus decides later transfers. The transfers and writesOutsideControlByte
 * counters let a test check how often transfers were made and where byte writes went.
 */
#pragma once
// A driver device whose answers a test sets field by field: scan counts the emulated
// driver would never give, refused configuration reads, refused transfers.
#include <cstring>
#include <functional>
#include <vector>

#include "windriver/WinDriverAccess.h"

namespace slotscan {

struct FakeCard {
    windriver::WinDriverPciId id{};
    windriver::WinDriverPciLocation location{};
    std::vector<windriver::WinDriverResourceItem> items;
    // Sixty-four dwords, or 256 bytes, of configuration space, all zero unless a test sets them;
    // readableDwords limits how much of it a read may reach.
    std::vector<uint32_t> config = std::vector<uint32_t>(64, 0);
    int readableDwords = 64;      // reads past this are refused
    uint32_t registerStatus = 0;  // nonzero: registration refused
    uint32_t cardHandle = 7;      // 0: resources not locked
    uint32_t transferStatus = 0;  // nonzero: every transfer refused
};

class FakeBusDevice : public windriver::WinDriverDevice {
public:
    std::vector<FakeCard> cards;
    uint32_t reportedCount = 0xFFFFFFFF;  // scan's count field; default: cards.size()
    // Counts every transfer request, refused ones too, because the increment comes before the
    // status check.
    int transfers = 0;
    int writesOutsideControlByte = 0;

    std::uint32_t Control(std::uint32_t code, void* record, std::uint32_t) override {
        switch (code) {
        case windriver::kWinDriverCodeVersion:
            static_cast<windriver::WinDriverVersionRequest*>(record)->version = 1430;
            return 0;
        case windriver::kWinDriverCodePciScan: {
            auto* scan = static_cast<windriver::WinDriverPciScanRequest*>(record);
            // Only the first kWinDriverScanCapacity cards are copied into the request's arrays, so
            // a test with more cards cannot overrun them, while the count field set below can
            // still claim more.
            const size_t listed = std::min<size_t>(cards.size(), windriver::kWinDriverScanCapacity);
            for (size_t i = 0; i < listed; ++i) {
                scan->ids[i] = cards[i].id;
                scan->locations[i] = cards[i].location;
            }
            // The sentinel 0xFFFFFFFF means the count was not set, and the real card count is
            // reported. Any other value is reported as is, so a test can report 300 devices while
            // listing only two and see how the caller clamps the count.
            scan->deviceCount = reportedCount == 0xFFFFFFFF ? static_cast<uint32_t>(cards.size()) : reportedCount;
            return 0;
        }
        case windriver::kWinDriverCodePciCardInfo: {
            auto* info = static_cast<windriver::WinDriverCardInfoRequest*>(record);
            const FakeCard* c = Find(info->location);
            if (!c) return windriver::kWinDriverStatusDeviceNotFound;
            // itemCount is the card's full item count even when only kWinDriverMaxItems items are
            // copied, so the caller can see a count larger than the array.
            info->card.itemCount = static_cast<uint32_t>(c->items.size());
            for (size_t i = 0; i < c->items.size() && i < windriver::kWinDriverMaxItems; ++i)
                info->card.items[i] = c->items[i];
            return 0;
        }
        case windriver::kWinDriverCodePciConfig: {
            auto* req = static_cast<windriver::WinDriverConfigRequest*>(record);
            const FakeCard* c = Find(req->location);
            void* buf = windriver::WinDriverUserBuffer::Resolve(req->buffer, req->byteCount);
            if (!c || !buf) return windriver::kWinDriverStatusInvalidParameter;
            // With readableDwords 16, bytes 0 to 63 can be read. A read of 8 bytes at offset 60
            // reaches 68, which is more than 64, so it is refused with insufficient resources.
            // This simulates partial configuration access.
            if (req->offset + req->byteCount > static_cast<uint32_t>(c->readableDwords) * 4)
                return windriver::kWinDriverStatusInsufficientResources;
            std::memcpy(buf, reinterpret_cast<const char*>(c->config.data()) + req->offset, req->byteCount);
            return 0;
        }
        case windriver::kWinDriverCodeCardRegister: {
            auto* reg = static_cast<windriver::WinDriverCardRegistration*>(record);
            // registering_ is assigned even when the lookup fails, so a failed registration clears
            // the card whose transferStatus governs later transfers.
            const FakeCard* c = registering_ = FindByItems(reg->card);
            if (!c) return windriver::kWinDriverStatusDeviceNotFound;
            // A nonzero registerStatus is returned as the driver's status, and the handle field is
            // left untouched.
            if (c->registerStatus) return c->registerStatus;
            // A cardHandle of 0 is handed back as a success with a zero handle, which is the
            // unlocked-resources case.
            reg->cardHandle = c->cardHandle;
            return 0;
        }
        case windriver::kWinDriverCodeCardUnregister: return 0;
        case windriver::kWinDriverCodeTransfer: {
            auto* t = static_cast<windriver::WinDriverTransferRequest*>(record);
            ++transfers;
            // Counts byte writes whose address has a low byte other than 0x6F, so a test can check
            // that byte writes touch only that control byte.
            if ((t->command == windriver::kWinDriverWriteIoByte) && (t->address & 0xFF) != 0x6F)
                ++writesOutsideControlByte;
            // Transfers are refused with the status of the card from the most recent registration.
            // When there is no such card, they succeed.
            if (registering_ && registering_->transferStatus) return registering_->transferStatus;
            // A successful transfer puts zero in the first byte of its buffer when the buffer
            // resolves, so every read returns 0.
            if (auto* b = static_cast<uint8_t*>(windriver::WinDriverUserBuffer::Resolve(t->buffer, 1))) *b = 0;
            return 0;
        }
        }
        // Any other request code is refused as an invalid parameter.
        return windriver::kWinDriverStatusInvalidParameter;
    }

private:
    // Matches on bus, slot and function only; the first card with that location is the one
    // returned.
    const FakeCard* Find(const windriver::WinDriverPciLocation& l) const {
        for (const FakeCard& c : cards)
            if (c.location.bus == l.bus && c.location.slot == l.slot && c.location.function == l.function) return &c;
        return nullptr;
    }
    // Registration carries only the resource list: match on it (tests give unique lists).
    const FakeCard* FindByItems(const windriver::WinDriverResourceList& list) const {
        // A card matches when its item count equals the list's and its items are byte-identical. A
        // card with no items matches any empty list, so the first such card wins.
        for (const FakeCard& c : cards)
            if (c.items.size() == list.itemCount &&
                (c.items.empty() || std::memcmp(c.items.data(), list.items, c.items.size() * sizeof c.items[0]) == 0))
                return &c;
        return nullptr;
    }
    // Card from the most recent registration call, or null if that lookup failed. Unregister
    // returns without clearing it.
    const FakeCard* registering_ = nullptr;
};

}  // namespace slotscan
