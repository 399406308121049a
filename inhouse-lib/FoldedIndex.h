#pragma once
// Names of a settings file found in constant time, compared as the profile calls compare
// them (ASCII letters without case, other bytes exactly).  The index holds item numbers
// only (open addressing, no allocation per name); the caller says how to get an item's
// name, so a file's millions of names cost a few bytes each.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace inhouse::inifile::detail {

inline unsigned char FoldByte(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c | 0x20) : c;
}

inline bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldByte(static_cast<unsigned char>(a[i])) != FoldByte(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

inline uint32_t FoldHash(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ FoldByte(c)) * 1099511628211ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

class FoldedIndex {
public:
    static constexpr size_t kNpos = static_cast<size_t>(-1);

    // The item named `name`, or kNpos.  nameOf(item) gives an item's name.
    template <typename NameOf>
    size_t Find(std::string_view name, const NameOf& nameOf) const {
        if (slots_.empty()) return kNpos;
        const uint32_t hash = FoldHash(name);
        for (size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            const Slot& s = slots_[i];
            if (s.item == 0) return kNpos;
            if (s.hash == hash && SameName(nameOf(s.item - 1), name)) return s.item - 1;
        }
    }

    // Files `item` under its name unless that name is taken; returns the item holding it.
    template <typename NameOf>
    size_t Insert(size_t item, const NameOf& nameOf) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        const std::string_view name = nameOf(item);
        const uint32_t hash = FoldHash(name);
        for (size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            Slot& s = slots_[i];
            if (s.item == 0) {
                s = Slot{hash, static_cast<uint32_t>(item + 1)};
                ++count_;
                return item;
            }
            if (s.hash == hash && SameName(nameOf(s.item - 1), name)) return s.item - 1;
        }
    }

    bool Empty() const { return count_ == 0; }
    void Reserve(size_t items) {
        while (items * 2 > slots_.size()) Grow();
    }

private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t item = 0;  // item + 1; 0 is an empty slot
    };
    size_t Mask() const { return slots_.size() - 1; }
    void Grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        for (const Slot& s : old) {
            if (s.item == 0) continue;
            size_t i = s.hash & Mask();
            while (slots_[i].item != 0) i = (i + 1) & Mask();
            slots_[i] = s;
        }
    }
    std::vector<Slot> slots_;
    size_t count_ = 0;
};

}  // namespace inhouse::inifile::detail
