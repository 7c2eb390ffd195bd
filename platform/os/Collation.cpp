#include "platform/os/Collation.h"

#include "platform/os/Cp949.h"
#include "platform/os/Cp949Map.h"

#include <unicode/locid.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace orrisel::os {
namespace {

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// The ICU locale name of a Windows language id; empty when unknown.
std::string IcuLocaleOf(Lcid lcid) {
    char name[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = uloc_getLocaleForLCID(lcid & 0xFFFF, name, sizeof name, &status);
    if (U_FAILURE(status) || length <= 0) return {};
    return std::string(name, static_cast<std::size_t>(length));
}

// One collator per language, opened on first use and kept: opening one costs
// far more than a comparison, and comparisons on an open collator are safe
// from several threads.
const UCollator& OpenCollator(std::uint16_t language) {
    static std::mutex mutex;
    static std::map<std::uint16_t, CollatorPtr> collators;
    std::lock_guard lock(mutex);
    CollatorPtr& slot = collators[language];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(ucol_open(IcuLocaleOf(language).c_str(), &status));
        if (U_FAILURE(status)) throw std::runtime_error(std::string("Cannot open collator: ") + u_errorName(status));
        // Fixed attributes, so no default of the ICU build changes the order.
        ucol_setStrength(slot.get(), UCOL_TERTIARY);
        ucol_setAttribute(slot.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        ucol_setAttribute(slot.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        // Scripts in their common order (Latin before Hangul), as Windows sorts
        // them; the Korean placement of Hanja beside their readings stays.
        const int32_t noReordering = UCOL_REORDER_CODE_NONE;
        ucol_setReorderCodes(slot.get(), &noReordering, 1, &status);
        if (U_FAILURE(status)) throw std::runtime_error(std::string("Cannot set up collator: ") + u_errorName(status));
    }
    return *slot;
}

// Index searches compare with one locale many times in a row: the last
// collator a thread used is kept at hand, without the lock.
const UCollator& CollatorFor(Lcid lcid) {
    thread_local std::uint16_t lastLanguage = 0;
    thread_local const UCollator* last = nullptr;
    auto language = static_cast<std::uint16_t>(lcid & 0xFFFF);
    if (!last || language != lastLanguage) {
        last = &OpenCollator(language);
        lastLanguage = language;
    }
    return *last;
}

std::string_view UpToZero(std::string_view s) {
    std::size_t zero = s.find('\0');
    return zero == std::string_view::npos ? s : s.substr(0, zero);
}

int Sign(int v) { return (v > 0) - (v < 0); }

int CompareBytes(std::string_view a, std::string_view b) { return Sign(a.compare(b)); }

int Collate(Lcid lcid, const std::u16string& a, const std::u16string& b) {
    UCollationResult r = ucol_strcoll(&CollatorFor(lcid), reinterpret_cast<const UChar*>(a.data()),
                                      static_cast<int32_t>(a.size()), reinterpret_cast<const UChar*>(b.data()),
                                      static_cast<int32_t>(b.size()));
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

std::u16string WithoutHyphens(std::u16string s) {
    std::erase_if(s, [](char16_t c) { return c == u'-' || c == u'\''; });
    return s;
}

std::u16string FoldCase(const std::u16string& s) {
    UErrorCode status = U_ZERO_ERROR;
    auto src = reinterpret_cast<const UChar*>(s.data());
    auto length = static_cast<int32_t>(s.size());
    int32_t needed = u_strFoldCase(nullptr, 0, src, length, U_FOLD_CASE_DEFAULT, &status);
    std::u16string out(static_cast<std::size_t>(needed), u'\0');
    status = U_ZERO_ERROR;
    u_strFoldCase(reinterpret_cast<UChar*>(out.data()), needed, src, length, U_FOLD_CASE_DEFAULT, &status);
    return out;
}

int WordOrder(Lcid lcid, const std::u16string& a, const std::u16string& b) {
    return Collate(lcid, WithoutHyphens(a), WithoutHyphens(b));
}

}  // namespace

int CompareStringSort(Lcid lcid, std::string_view a, std::string_view b) {
    a = UpToZero(a);
    b = UpToZero(b);
    int r = Collate(lcid, Cp949ToUtf16Lenient(a), Cp949ToUtf16Lenient(b));
    return r != 0 ? r : CompareBytes(a, b);
}

std::string CollationSortKey(Lcid lcid, std::string_view text) {
    const std::u16string u = Cp949ToUtf16Lenient(UpToZero(text));
    const UCollator& collator = CollatorFor(lcid);
    const auto source = reinterpret_cast<const UChar*>(u.data());
    const auto length = static_cast<int32_t>(u.size());
    std::string key(64, '\0');
    // The length returned counts the terminating zero byte.
    int32_t needed = ucol_getSortKey(&collator, source, length, reinterpret_cast<uint8_t*>(key.data()),
                                     static_cast<int32_t>(key.size()));
    if (needed > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(needed));
        needed = ucol_getSortKey(&collator, source, length, reinterpret_cast<uint8_t*>(key.data()), needed);
    }
    key.resize(needed > 0 ? static_cast<std::size_t>(needed - 1) : 0);
    return key;
}

int CompareWordSort(Lcid lcid, std::string_view a, std::string_view b) {
    a = UpToZero(a);
    b = UpToZero(b);
    int r = WordOrder(lcid, Cp949ToUtf16Lenient(a), Cp949ToUtf16Lenient(b));
    return r != 0 ? r : CompareStringSort(lcid, a, b);
}

int CompareIgnoreCase(Lcid lcid, std::string_view a, std::string_view b) {
    a = UpToZero(a);
    b = UpToZero(b);
    // Names are mostly looked up under their own spelling: equal bytes are
    // equal at every step below.
    if (a == b) return 0;
    int r = WordOrder(lcid, FoldCase(Cp949ToUtf16Lenient(a)), FoldCase(Cp949ToUtf16Lenient(b)));
    if (r != 0) return r;
    // Texts the collator calls equal still need one order; case stays out of it.
    std::string ua = Cp949UpperCase(a), ub = Cp949UpperCase(b);
    r = Collate(lcid, Cp949ToUtf16Lenient(ua), Cp949ToUtf16Lenient(ub));
    return r != 0 ? r : CompareBytes(ua, ub);
}

bool IsValidLocale(Lcid lcid) { return !IcuLocaleOf(lcid).empty(); }

int AnsiCompareStr(std::string_view a, std::string_view b) { return CompareWordSort(LcidKorean, a, b); }

int AnsiCompareText(std::string_view a, std::string_view b) { return CompareIgnoreCase(LcidKorean, a, b); }

namespace {

// Plain ASCII upper-cases byte for byte, its letters alone raised.
bool AsciiUpperDiffers(std::string_view a, std::string_view b) {
    const auto ascii = [](std::string_view s) {
        for (char c : s)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    };
    if (!ascii(a) || !ascii(b)) return false;
    if (a.size() != b.size()) return true;
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return true;
    return false;
}

// A first byte below 0x80 is a character of its own (a double-byte one
// starts higher), and upper-casing leaves such a byte ASCII: two names whose
// first letters differ so are not the same text. Most names a lookup passes
// over are told apart there, before the scans for the ending zero.
bool FirstLettersDiffer(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return false;
    const auto first = [](std::string_view s) { return static_cast<unsigned char>(s.front()); };
    const unsigned char x = first(a), y = first(b);
    if (x == 0 || y == 0 || x >= 0x80 || y >= 0x80) return false;
    const auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; };
    return upper(x) != upper(y);
}

}  // namespace

bool AnsiSameText(std::string_view a, std::string_view b) {
    if (FirstLettersDiffer(a, b)) return false;
    a = UpToZero(a);
    b = UpToZero(b);
    if (a == b) return true;
    // CompareIgnoreCase ends on the upper-case bytes: no other pair is equal.
    // Names looked up among others are mostly ASCII told apart there.
    if (AsciiUpperDiffers(a, b)) return false;
    return Cp949UpperCase(a) == Cp949UpperCase(b) && AnsiCompareText(a, b) == 0;
}

}  // namespace orrisel::os
