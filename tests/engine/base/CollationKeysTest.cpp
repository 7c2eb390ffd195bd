#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/CollationKeys.h"
#include "engine/base/DbSession.h"

namespace orrisel::engine {
namespace {

const std::string Ga = "\xB0\xA1", Na = "\xB3\xAA", HanjaGa = "\xCA\xA1", FullA = "\xA3\xC1", FullSmallA = "\xA3\xE1";

// Seeded words of letters, Hangul, Hanja, full-width letters, punctuation
// and stray bytes: texts the collator orders differently from their bytes.
std::vector<std::string> Words(std::size_t count, unsigned seed) {
    const std::vector<std::string> atoms = {"a", "A", "-", "'", "1", " ", Ga, Na, HanjaGa, FullA, FullSmallA,
                                            "\x81\x41", "b", "\x80"};
    std::mt19937 rng(seed);
    std::vector<std::string> words;
    for (std::size_t i = 0; i < count; ++i) {
        std::string w;
        for (int n = static_cast<int>(rng() % 5); n > 0; --n) w += atoms[rng() % atoms.size()];
        words.push_back(w);
    }
    return words;
}

// Kept sort keys must order every pair as the collator itself does, met for
// the first time or again, on either side.
TEST(CollationKeysTest, OrderEqualsTheCollatorsOnEveryPair) {
    for (const os::Lcid lcid : {os::LcidKorean, os::LcidUsEnglish}) {
        TCollationKeys keys(lcid);
        const std::vector<std::string> words = Words(120, 1042);
        for (const std::string& a : words) {
            for (const std::string& b : words)
                ASSERT_EQ(keys.Compare(a, b), os::CompareStringSort(lcid, a, b)) << lcid << " '" << a << "' '" << b << "'";
        }
    }
}

// Key bytes come in the field's width: a text ends at its first zero byte,
// whatever follows it.
TEST(CollationKeysTest, TextsEndAtTheirFirstZeroByte) {
    TCollationKeys keys(os::LcidKorean);
    const struct {
        std::string a, b;
        int expected;
    } cases[] = {
        {Ga + std::string(3, '\0'), Ga, 0},
        {Ga + std::string("\0x", 2), Ga + std::string("\0y", 2), 0},
        {std::string("\0z", 2), "", 0},
        {Na + std::string(2, '\0'), Ga + std::string(2, '\0'), 1},
        {"A", FullA, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(keys.Compare(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

// More distinct texts than are kept: the keys start afresh and the order
// stays the collator's.
TEST(CollationKeysTest, StartingAfreshKeepsTheOrder) {
    TCollationKeys keys(os::LcidKorean);
    std::vector<std::string> words;
    for (std::size_t i = 0; i < TCollationKeys::MaxTexts + 500; ++i) words.push_back(Ga + std::to_string(i) + Na);
    const std::vector<std::string> probes = Words(20, 7);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& probe = probes[i % probes.size()];
        ASSERT_EQ(keys.Compare(words[i], probe), os::CompareStringSort(os::LcidKorean, words[i], probe)) << i;
        ASSERT_EQ(keys.Compare(probe, words[i]), os::CompareStringSort(os::LcidKorean, probe, words[i])) << i;
    }
}

// The session lends its kept keys to one table at a time and takes back the
// last given; without a session every table's keys are its own.
TEST(CollationKeysTest, TheSessionKeepsKeysBetweenTables) {
    StartEngine();
    TFileSession& session = GetEngineSession();
    std::unique_ptr<TCollationKeys> first = TakeSessionCollationKeys(os::LcidKorean);
    EXPECT_EQ(first->Compare(Ga, Na), -1);
    TCollationKeys* const lent = first.get();
    std::unique_ptr<TCollationKeys> second = TakeSessionCollationKeys(os::LcidKorean);
    EXPECT_NE(second.get(), lent);
    GiveSessionCollationKeys(second);
    GiveSessionCollationKeys(first);
    EXPECT_EQ(first, nullptr);
    // Files that kept none give back nothing.
    std::unique_ptr<TCollationKeys> none;
    GiveSessionCollationKeys(none);
    std::unique_ptr<TCollationKeys> again = TakeSessionCollationKeys(os::LcidKorean);
    EXPECT_EQ(again.get(), lent);
    EXPECT_EQ(again->Compare(Na, Ga), 1);
    GiveSessionCollationKeys(again);
    // Keys of another locale are not lent.
    std::unique_ptr<TCollationKeys> english = TakeSessionCollationKeys(os::LcidUsEnglish);
    EXPECT_EQ(english->Lcid(), os::LcidUsEnglish);
    GiveSessionCollationKeys(english);
    // Keys of too many texts are dropped; the session keeps what it had.
    std::unique_ptr<TCollationKeys> kept = TakeSessionCollationKeys(os::LcidKorean);
    TCollationKeys* const small = kept.get();
    (void)kept->SortKey(Ga);
    std::unique_ptr<TCollationKeys> large = TakeSessionCollationKeys(os::LcidKorean);
    for (std::size_t i = 0; i <= TFileSession::KeptSortKeyTexts; ++i) (void)large->SortKey(Ga + std::to_string(i));
    GiveSessionCollationKeys(kept);
    GiveSessionCollationKeys(large);
    EXPECT_EQ(large, nullptr);
    std::unique_ptr<TCollationKeys> after = TakeSessionCollationKeys(os::LcidKorean);
    EXPECT_EQ(after.get(), small);
    EXPECT_EQ(after->Count(), 1u);
    GiveSessionCollationKeys(after);

    SetEngineSession(nullptr);
    std::unique_ptr<TCollationKeys> alone = TakeSessionCollationKeys(os::LcidKorean);
    EXPECT_EQ(alone->Lcid(), os::LcidKorean);
    GiveSessionCollationKeys(alone);  // freed: nobody to keep them
    EXPECT_EQ(alone, nullptr);
    SetEngineSession(&session);
    EXPECT_EQ(TakeSessionCollationKeys(os::LcidKorean)->Lcid(), os::LcidKorean);
}

}  // namespace
}  // namespace orrisel::engine
