#pragma once
// A small map that drops its least recently used entry when full.
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

namespace inhouse {

template <typename Key, typename Value>
class LruMap {
public:
    explicit LruMap(std::size_t limit) : limit_(limit ? limit : 1) {}

    // The entry for key, now the most recently used; null when absent.
    Value* Find(const Key& key) {
        auto it = entries_.find(key);
        if (it == entries_.end()) return nullptr;
        it->second.lastUse = ++clock_;
        return &it->second.value;
    }

    // The entry for key (default-made when new, evicting the least recently used first).
    Value& Slot(const Key& key) {
        if (Value* v = Find(key)) return *v;
        if (entries_.size() >= limit_) {
            auto oldest = entries_.begin();
            for (auto it = entries_.begin(); it != entries_.end(); ++it)
                if (it->second.lastUse < oldest->second.lastUse) oldest = it;
            entries_.erase(oldest);
        }
        Entry& e = entries_[key];
        e.lastUse = ++clock_;
        return e.value;
    }

    void Erase(const Key& key) { entries_.erase(key); }
    bool Contains(const Key& key) const { return entries_.count(key) != 0; }
    std::size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        Value value{};
        std::uint64_t lastUse = 0;
    };
    std::size_t limit_;
    std::uint64_t clock_ = 0;
    std::map<Key, Entry> entries_;
};

}  // namespace inhouse
