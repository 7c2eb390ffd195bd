/*
 * Compares texts by the collator's sort keys, kept in a map bounded to MaxTexts texts. Each text
 * is first cut at its first zero byte, then its key is found through that side's last entry, the
 * other side's last entry, the map, or a new collator call, in that order. Keys that tie fall back
 * to byte order.
 */
#include "engine/base/CollationKeys.h"

namespace orrisel::engine {

namespace {

std::string_view UpToZero(std::string_view s) {
    const std::size_t zero = s.find('\0');
    return zero == std::string_view::npos ? s : s.substr(0, zero);
}

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

int TCollationKeys::Compare(std::string_view a, std::string_view b) {
    a = UpToZero(a);
    b = UpToZero(b);
    // Equal texts give 0 without any key lookup or growth of the map.
    if (a == b) return 0;
    // Both keys are taken before either is read: a fresh start drops them all.
    MakeRoom(2);
    // The two sides pass their last entries in swapped roles, so a text that was last met on the
    // other side is found without hashing.
    const std::string& ka = SortKey(a, lastA_, lastB_);
    const std::string& kb = SortKey(b, lastB_, lastA_);
    // Texts the collator calls equal are ordered by their bytes.
    const int r = Sign(ka.compare(kb));
    return r != 0 ? r : Sign(a.compare(b));
}

const std::string& TCollationKeys::SortKey(std::string_view text) {
    text = UpToZero(text);
    MakeRoom(1);
    return SortKey(text, lastA_, lastB_);
}

void TCollationKeys::MakeRoom(std::size_t texts) {
    // For example, 4095 kept texts and 2 needed makes 4097 > 4096, so every key is dropped. The
    // last entries are reset with them, which keeps them from pointing into the cleared map.
    if (keys_.size() + texts <= MaxTexts) return;
    keys_.clear();
    lastA_ = lastB_ = TLast{};
}

const std::string& TCollationKeys::SortKey(std::string_view text, TLast& last, const TLast& other) {
    // Entries are pointers to map elements, and those stay valid when the unordered_map inserts or
    // rehashes.
    if (last.entry != nullptr && last.entry->first == text) return last.entry->second;
    if (other.entry != nullptr && other.entry->first == text) {
        last = other;
        return last.entry->second;
    }
    auto found = keys_.find(text);
    if (found == keys_.end()) found = keys_.emplace(std::string(text), os::CollationSortKey(lcid_, text)).first;
    last.entry = &*found;
    return found->second;
}

}  // namespace orrisel::engine
