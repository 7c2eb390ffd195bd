/*
 * Checks the fixed Korean and US format settings field by field, and the lookup of whole settings
 * and single items by locale id. It then checks the process-wide settings, which start Korean.
 * PutFormatSettings puts a settings object in place by reference and returns the one it replaced,
 * so FormatSettings reads the put object until the returned one is put back.
 */
#include "platform/os/FormatSettings.h"

#include <gtest/gtest.h>

namespace orrisel::os {
namespace {

TEST(FormatSettings, KoreanAndUsValues) {
    const TFormatSettings ko = KoreanFormatSettings(), us = UsFormatSettings();
    struct Case {
        const char* field;
        std::string korean, usValue;
    } cases[] = {
        {"currency", ko.CurrencyString, us.CurrencyString},
        {"currency format", std::to_string(ko.CurrencyFormat), std::to_string(us.CurrencyFormat)},
        {"negative currency", std::to_string(ko.NegCurrFormat), std::to_string(us.NegCurrFormat)},
        {"currency decimals", std::to_string(ko.CurrencyDecimals), std::to_string(us.CurrencyDecimals)},
        {"thousands", std::string(1, ko.ThousandSeparator), std::string(1, us.ThousandSeparator)},
        {"decimal", std::string(1, ko.DecimalSeparator), std::string(1, us.DecimalSeparator)},
        {"date separator", std::string(1, ko.DateSeparator), std::string(1, us.DateSeparator)},
        {"short date", ko.ShortDateFormat, us.ShortDateFormat},
        {"long date", ko.LongDateFormat, us.LongDateFormat},
        {"time separator", std::string(1, ko.TimeSeparator), std::string(1, us.TimeSeparator)},
        {"short time", ko.ShortTimeFormat, us.ShortTimeFormat},
        {"long time", ko.LongTimeFormat, us.LongTimeFormat},
        {"am", ko.TimeAMString, us.TimeAMString},
        {"month 12", ko.LongMonthNames[11], us.LongMonthNames[11]},
        {"short month 1", ko.ShortMonthNames[0], us.ShortMonthNames[0]},
        {"sunday", ko.ShortDayNames[0], us.ShortDayNames[0]},
    };
    // Each row pairs with the case at the same index, Korean value first and US value second,
    // compared as the raw byte strings the settings hold.
    const std::string expected[][2] = {
        {"\\", "$"}, {"0", "0"}, {"1", "0"}, {"0", "2"}, {",", ","}, {".", "."}, {"-", "/"},
        {"yyyy-MM-dd", "M/d/yyyy"},
        {"yyyy'\xB3\xE2' M'\xBF\xF9' d'\xC0\xCF' dddd", "dddd, MMMM dd, yyyy"},
        {":", ":"}, {"AMPM h:mm", "h:mm AMPM"}, {"AMPM h:mm:ss", "h:mm:ss AMPM"},
        {"\xBF\xC0\xC0\xFC", "AM"}, {"12\xBF\xF9", "December"}, {"1", "Jan"}, {"\xC0\xCF", "Sun"},
    };
    // Both arrays must keep the same length and order, since only the index ties an expected row
    // to its field.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].korean, expected[i][0]) << cases[i].field;
        EXPECT_EQ(cases[i].usValue, expected[i][1]) << cases[i].field;
    }
}

TEST(FormatSettings, LocaleLookup) {
    EXPECT_EQ(FormatSettingsForLocale(LcidKorean), KoreanFormatSettings());
    // A locale id built by MakeLocaleId from 1042 and 1 yields the same settings as LcidKorean.
    EXPECT_EQ(FormatSettingsForLocale(MakeLocaleId(1042, 1)), KoreanFormatSettings());
    std::optional<TFormatSettings> us = FormatSettingsForLocale(LcidUsEnglish);
    ASSERT_TRUE(us);
    EXPECT_EQ(us->LongDateFormat, "dddd, MMMM d, yyyy");  // the locale's own, not the fixed one
    // A locale id with no known settings gives an empty optional.
    EXPECT_FALSE(FormatSettingsForLocale(1031));
    struct Case {
        Lcid lcid;
        LocaleItem item;
        int index;
        std::optional<std::string> value;
    } cases[] = {
        {LcidKorean, LocaleItem::CurrencySymbol, 0, "\\"},
        {LcidKorean, LocaleItem::ShortDate, 0, "yyyy-MM-dd"},
        {LcidKorean, LocaleItem::TimeFormat24, 0, "0"},
        {LcidKorean, LocaleItem::LongDayName, 6, "\xC5\xE4\xBF\xE4\xC0\xCF"},
        {LcidUsEnglish, LocaleItem::LongMonthName, 8, "September"},
        {LcidUsEnglish, LocaleItem::ShortDayName, 7, std::nullopt},
        {LcidUsEnglish, LocaleItem::ShortMonthName, -1, std::nullopt},
        {LcidUsEnglish, LocaleItem::CurrencyDigits, 0, "2"},
        {1031, LocaleItem::DecimalSeparator, 0, std::nullopt},
    };
    // GetLocaleInfo gives nullopt for an unknown locale and for an index out of range, such as 7
    // for day names or -1 for month names.
    for (const Case& c : cases)
        EXPECT_EQ(GetLocaleInfo(c.lcid, c.item, c.index), c.value) << c.lcid << " " << static_cast<int>(c.item);
}

TEST(FormatSettings, RunTimeSettingsStartKoreanAndCanChange) {
    // The process settings are saved first so they can be put back for later tests.
    TFormatSettings saved = FormatSettings();
    EXPECT_EQ(saved, KoreanFormatSettings());
    ProcessFormatSettings() = UsFormatSettings();
    EXPECT_EQ(FormatSettings().ShortDateFormat, "M/d/yyyy");
    ProcessFormatSettings() = saved;
    EXPECT_EQ(FormatSettings(), KoreanFormatSettings());
}

// Settings put in place hide the process's own, also a change made to those
// meanwhile, until the ones found are put back.
TEST(FormatSettings, SettingsPutInPlaceHideTheProcessOwnUntilPutBack) {
    const TFormatSettings us = UsFormatSettings();
    // PutFormatSettings returns the process's own object, and FormatSettings then refers to the
    // put object itself, not a copy.
    const TFormatSettings& found = PutFormatSettings(us);
    EXPECT_EQ(&found, &ProcessFormatSettings());
    EXPECT_EQ(&FormatSettings(), &us);
    ProcessFormatSettings().DecimalSeparator = '#';
    // A change made to the process object stays hidden while the put object is in place.
    EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
    // Putting the found object back returns the object that was in place, and the earlier change
    // to the process object shows again.
    EXPECT_EQ(&PutFormatSettings(found), &us);
    EXPECT_EQ(FormatSettings().DecimalSeparator, '#');
    // The changed separator is restored so that the process settings equal the Korean ones again.
    ProcessFormatSettings().DecimalSeparator = KoreanFormatSettings().DecimalSeparator;
    EXPECT_EQ(FormatSettings(), KoreanFormatSettings());
}

}  // namespace
}  // namespace orrisel::os
