#pragma once
// The collator's sort keys of the texts one index file compares, kept so
// that texts met again compare as bytes instead of going through the
// collator (a result table's group texts meet the same few names on every
// insert and lookup, and the session hands them to the next statement's
// result table). Compare gives exactly os::CompareStringSort's result.
//
// Holds at most MaxTexts texts; when full it starts afresh, so a file whose
// texts never repeat costs one sort key per text compared, never unbounded
// memory. Used by one index file at a time, never by two threads at once.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/base/ByteHash.h"
#include "platform/os/Collation.h"

namespace orrisel::engine {

class TCollationKeys {
public:
    static constexpr std::size_t MaxTexts = 4096;

    explicit TCollationKeys(os::Lcid lcid) : lcid_(lcid) {}

    os::Lcid Lcid() const { return lcid_; }
    // The texts whose sort keys are kept.
    std::size_t Count() const { return keys_.size(); }
    // -1, 0 or 1; a text ends at its first zero byte or the view's end.
    int Compare(std::string_view a, std::string_view b);
    // The collator's sort key of a text (up to its first zero byte), valid
    // until the next call.
    const std::string& SortKey(std::string_view text);

private:
    using TKeys = std::unordered_map<std::string, std::string, TByteHash, std::equal_to<>>;
    // Per side of Compare the text last looked up: a search compares one
    // text with many, so that side is found without hashing; a key appended
    // after the last one meets it on the other side.
    struct TLast {
        const TKeys::value_type* entry = nullptr;
    };
    const std::string& SortKey(std::string_view text, TLast& last, const TLast& other);
    void MakeRoom(std::size_t texts);

    os::Lcid lcid_;
    TKeys keys_;
    TLast lastA_, lastB_;
};

}  // namespace orrisel::engine
