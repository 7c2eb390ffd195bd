/*
 * Names SELECT result columns: the alias cut to its last 30 bytes, or else a default built from
 * the base name and aggregate kind, then suffixed "_1", "_2" and so on until no other column
 * carries it, letter case aside.
 */
#include "engine/sql/ResultColumnNames.h"

#include "platform/os/Cp949.h"

namespace orrisel::engine {

namespace {

std::string DefaultName(std::string_view base, std::uint8_t aggregate) {
    static constexpr const char* kPrefixes[] = {"", "Sum Of ", "Min Of ", "Max Of ", "Average Of ", "Count Of "};
    static constexpr const char* kExpressions[] = {"Expression", "Sum Of Expr", "Min Of Expr",
                                                   "Max Of Expr", "Average Of Expr", "Count Of Expr"};
    // An aggregate past Count is named as if it had none.
    const std::uint8_t kind = aggregate <= AggregateKind::Count ? aggregate : AggregateKind::None;
    if (base.empty()) return kExpressions[kind];
    return kPrefixes[kind] + std::string(base);
}

}  // namespace

std::string_view KeepTailCp949(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // Walk characters from the front: a trail byte can look like a lead byte.
    std::size_t at = 0;
    // Stops at the first character boundary that leaves at most maxBytes. For 5 bytes, maxBytes 3
    // and a lead byte first, at becomes 2 and 3 bytes are kept.
    while (text.size() - at > maxBytes)
        at += (os::IsCp949LeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size()) ? 2 : 1;
    return text.substr(at);
}

std::string MakeSuffixedName(std::string_view base, int n) {
    const std::string suffix = "_" + std::to_string(n);
    if (base.size() + suffix.size() <= kResultNameMax) return std::string(base) + suffix;
    // For a 29-byte base and n 2, the suffix "_2" makes 31 bytes, so only the last 28 bytes of the
    // base are kept.
    const std::size_t room = kResultNameMax > suffix.size() ? kResultNameMax - suffix.size() : 0;
    return std::string(KeepTailCp949(base, room)) + suffix;
}

std::string NameResultColumn(const TOwnedList<TResultDataField>& columns, std::string_view baseName, std::string_view alias,
                             const TResultDataField& column, std::uint8_t aggregate) {
    std::string base(KeepTailCp949(alias, kResultNameMax));
    if (base.empty()) base = DefaultName(baseName, aggregate);
    std::string name = base;
    int n = 0;
    // Each new suffix may clash with a column already passed: scan again.
    for (bool clash = true; clash;) {
        clash = false;
        for (const auto& other : columns) {
            if (other.get() == &column || !SameTextIgnoreCase(other->resultName, name)) continue;
            clash = true;
            name = MakeSuffixedName(base, ++n);
        }
    }
    return name;
}

}  // namespace orrisel::engine
