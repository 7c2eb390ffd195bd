/*
 * Formats TDateTime values by walking a pattern, and reads date and time text back under a
 * TFormatSettings. DateFormatter decodes the value once into date, time and weekday parts; Append
 * scans the pattern in runs of one letter, case ignored, and appends fields, separators and
 * literal text to a buffer, recursing into the settings' own formats for some letters up to a
 * fixed depth, and Take hands the buffer over. Reading uses Scanner, a cursor that skips blanks
 * before each token; ScanDate and ScanTime consume from the same Scanner, so TryStrToDateTime
 * reads the time where the date stopped. The Str forms throw EConvertError where the Try forms
 * return false.
 */
#include "platform/os/DateText.h"

#include "platform/os/Calendar.h"
#include "platform/os/Clock.h"
#include "platform/os/ConvertError.h"
#include "platform/os/Cp949.h"

#include <cctype>
#include <optional>

namespace orrisel::os {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// ASCII letters match in either case; the bytes of double-byte characters
// must match exactly.
bool StartsWithNoCase(std::string_view text, std::size_t pos, std::string_view word) {
    // Assumes pos is at most text.size(); the subtraction then gives the bytes left, so a word
    // longer than the rest fails before any indexing, and an empty word never matches.
    if (word.empty() || text.size() - pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // Whether a pair is compared whole is decided by the word's byte, not the text's; a lead
        // byte as the word's last byte falls to the case-blind compare.
        if (IsCp949LeadByte(static_cast<unsigned char>(word[i])) && i + 1 < word.size()) {
            if (text.substr(pos + i, 2) != word.substr(i, 2)) return false;
            ++i;
        } else if (Upper(text[pos + i]) != Upper(word[i])) {
            return false;
        }
    }
    return true;
}

std::string Padded(int value, std::size_t width) {
    std::string s = std::to_string(value);
    // Zeros are only added, never cut: Padded(7, 2) is "07" and Padded(2024, 2) stays "2024".
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return s;
}

// Whether the pattern asks for a 12-hour clock (an AM/PM marker outside quotes).
bool HasAmPm(std::string_view pattern) {
    // Holds the quote character that opened a literal, or 0, so markers inside '...' or "..." are
    // ignored.
    char quote = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (StartsWithNoCase(pattern, i, "am/pm") || StartsWithNoCase(pattern, i, "a/p") ||
                   StartsWithNoCase(pattern, i, "ampm")) {
            return true;
        } else if (IsCp949LeadByte(static_cast<unsigned char>(c))) {
            // Steps over the trail byte so it is never read as the start of a marker.
            ++i;
        }
    }
    return false;
}

class DateFormatter {
public:
    DateFormatter(TDateTime value, const TFormatSettings& fs)
        : date_(DecodeDate(value)), time_(DecodeTime(value)), weekDay_(DayOfWeek(value)), fs_(fs) {}

    void Append(std::string_view pattern, int depth) {
        // Nested formats (c, ddddd, t ...) may not nest forever.
        if (depth > 2) return;
        // Decided once for the whole pattern, so with "h:nn am/pm" the hour field gives 1 to 12
        // even though the marker comes after it.
        bool twelveHour = HasAmPm(pattern);
        char last = 0;  // the last letter token, for "m after h is minutes"
        for (std::size_t i = 0; i < pattern.size();) {
            char c = pattern[i];
            char token = Upper(c);
            std::size_t run = 1;
            while (i + run < pattern.size() && Upper(pattern[i + run]) == token) ++run;
            // A double-byte character is copied whole before any token test, so its trail byte is
            // never taken for a letter; the run counted above is not used here.
            if (IsCp949LeadByte(static_cast<unsigned char>(c)) && i + 1 < pattern.size()) {
                out_.append(pattern.substr(i, 2));
                i += 2;
                continue;
            }
            // Only letters update last, so in "hh:mm" the colon leaves last at 'H' and mm becomes
            // minutes, while "mm/dd" keeps mm a month.
            if (token == 'M' && last == 'H') token = 'N';
            // Updated after the swap, so in "h m m" the first m is minutes, last becomes 'N' and
            // the second m is a month.
            if (token >= 'A' && token <= 'Z') last = token;
            switch (token) {
            case '\'':
            case '"': {
                // Literal text runs to the same quote character; an unclosed quote copies the
                // rest, and i then passes the end, ending the loop.
                std::size_t end = pattern.find(c, i + 1);
                if (end == std::string_view::npos) end = pattern.size();
                out_.append(pattern.substr(i + 1, end - i - 1));
                i = end + 1;
                continue;
            }
            // Consumes one letter only, so "cc" writes the value twice; milliseconds alone do not
            // bring the time in.
            case 'C':
                Append(fs_.ShortDateFormat, depth + 1);
                if (time_.hour || time_.minute || time_.second) {
                    out_ += ' ';
                    Append(fs_.LongTimeFormat, depth + 1);
                }
                i += 1;
                continue;
            // Runs are capped, and only the capped count is consumed: "ddddddd" gives the long
            // date (6) and then a lone d (the day number).
            case 'D': run = std::min<std::size_t>(run, 6); Day(run, depth); break;
            case 'M': run = std::min<std::size_t>(run, 4); Month(run); break;
            // The year run is not capped: one or two letters give the last two digits (2024 gives
            // "24"), three or more give four digits and take the whole run.
            case 'Y': out_ += run <= 2 ? Padded(date_.year % 100, 2) : Padded(date_.year, 4); break;
            case 'H': run = std::min<std::size_t>(run, 2); out_ += Padded(Hour(twelveHour), run); break;
            case 'N': run = std::min<std::size_t>(run, 2); out_ += Padded(time_.minute, run); break;
            case 'S': run = std::min<std::size_t>(run, 2); out_ += Padded(time_.second, run); break;
            // A single z gives the milliseconds unpadded, "zz" and "zzz" give three digits: 5 ms
            // is "5" or "005".
            case 'Z': run = std::min<std::size_t>(run, 3); out_ += Padded(time_.millisecond, run == 1 ? 1 : 3); break;
            case 'T':
                run = std::min<std::size_t>(run, 2);
                Append(run == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat, depth + 1);
                break;
            // The run becomes the length of the marker found, so "am/pm" consumes 5 characters
            // whatever the run of a's was.
            case 'A': run = AmPm(pattern, i); break;
            case '/': run = 1; out_ += fs_.DateSeparator; break;
            case ':': run = 1; out_ += fs_.TimeSeparator; break;
            // Any other run, digits and punctuation included, is copied as written.
            default: out_.append(pattern.substr(i, run)); break;
            }
            i += run;
        }
    }

    // Moves the buffer out, so a second call gives what was appended since.
    std::string Take() { return std::move(out_); }

private:
    void Day(std::size_t run, int depth) {
        switch (run) {
        case 1: out_ += std::to_string(date_.day); break;
        case 2: out_ += Padded(date_.day, 2); break;
        // DayOfWeek's result minus one indexes the day name arrays.
        case 3: out_ += fs_.ShortDayNames[static_cast<std::size_t>(weekDay_ - 1)]; break;
        case 4: out_ += fs_.LongDayNames[static_cast<std::size_t>(weekDay_ - 1)]; break;
        case 5: Append(fs_.ShortDateFormat, depth + 1); break;
        default: Append(fs_.LongDateFormat, depth + 1); break;
        }
    }

    void Month(std::size_t run) {
        // Month 1 indexes entry 0 of the month name arrays.
        auto index = static_cast<std::size_t>(date_.month - 1);
        switch (run) {
        case 1: out_ += std::to_string(date_.month); break;
        case 2: out_ += Padded(date_.month, 2); break;
        case 3: out_ += fs_.ShortMonthNames[index]; break;
        default: out_ += fs_.LongMonthNames[index]; break;
        }
    }

    int Hour(bool twelveHour) const {
        if (!twelveHour) return time_.hour;
        // Maps 0 to 12 and 13 to 1; 12 stays 12.
        int h = time_.hour % 12;
        return h == 0 ? 12 : h;
    }

    // An AM/PM marker at `i`; returns the characters it takes (1 for a plain "a").
    std::size_t AmPm(std::string_view pattern, std::size_t i) {
        bool pm = time_.hour >= 12;
        if (StartsWithNoCase(pattern, i, "am/pm")) {
            // Only the pattern's first letter sets the case: "am/pm" gives "pm", "Am/pm" gives
            // "PM".
            bool lower = pattern[i] == 'a';
            out_ += pm ? (lower ? "pm" : "PM") : (lower ? "am" : "AM");
            return 5;
        }
        if (StartsWithNoCase(pattern, i, "a/p")) {
            bool lower = pattern[i] == 'a';
            out_ += pm ? (lower ? 'p' : 'P') : (lower ? 'a' : 'A');
            return 3;
        }
        if (StartsWithNoCase(pattern, i, "ampm")) {
            // Unlike the other two markers, the settings' strings are written as they are,
            // whatever the pattern's case.
            out_ += pm ? fs_.TimePMString : fs_.TimeAMString;
            return 4;
        }
        // A lone a that starts no marker is copied as it stands.
        out_ += pattern[i];
        return 1;
    }

    DateParts date_;
    TimeParts time_;
    int weekDay_;
    const TFormatSettings& fs_;
    std::string out_;
};

// ---- Reading ---------------------------------------------------------------

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // Only the space character counts as a blank; tabs are not skipped.
    void SkipBlanks() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }
    bool AtEnd() {
        SkipBlanks();
        return pos_ == text_.size();
    }
    // A run of up to 9 digits; `length` is how many.
    bool Number(int& value, std::size_t& length) {
        SkipBlanks();
        std::size_t start = pos_;
        value = 0;
        // Stops after 9 digits so the value fits an int; "1234567890" reads 123456789 and leaves
        // "0" for the next token.
        while (pos_ < text_.size() && pos_ - start < 9 && std::isdigit(static_cast<unsigned char>(text_[pos_])))
            value = value * 10 + (text_[pos_++] - '0');
        length = pos_ - start;
        return length > 0;
    }
    bool Char(char c) {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool Word(std::string_view word) {
        SkipBlanks();
        // An empty word never matches, so an empty TimeAMString or TimePMString falls through to
        // the plain "AM"/"PM" check.
        if (!StartsWithNoCase(text_, pos_, word)) return false;
        pos_ += word.size();
        return true;
    }
    std::size_t Position() const { return pos_; }
    void Reset(std::size_t pos) { pos_ = pos; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

enum class DateOrder { MDY, DMY, YMD };

// The first of D, Y or M decides: "yyyy/mm/dd" is YMD, "dd.mm.yy" DMY; a format with none of them
// counts as MDY.
DateOrder OrderOf(std::string_view shortDateFormat) {
    for (char c : shortDateFormat) {
        switch (Upper(c)) {
        case 'D': return DateOrder::DMY;
        case 'Y': return DateOrder::YMD;
        case 'M': return DateOrder::MDY;
        default: break;
        }
    }
    return DateOrder::MDY;
}

// A two-digit year is the year within 50 years of this one.
int ExpandYear(int year, std::size_t digits) {
    // Three or more digits keep the year as written; otherwise the window is current-50 to
    // current+49, so with a current year of 2030, 75 gives 2075 and 85 gives 1985.
    if (digits > 2) return year;
    int current = DecodeDate(os::Date()).year;
    int y = current / 100 * 100 + year;
    if (y < current - 50) y += 100;
    if (y > current + 49) y -= 100;
    return y;
}

bool ScanDate(Scanner& s, const TFormatSettings& fs, TDateTime& value) {
    int n[3] = {};
    std::size_t len[3] = {};
    // At least two numbers joined by the date separator are required.
    if (!s.Number(n[0], len[0]) || !s.Char(fs.DateSeparator) || !s.Number(n[1], len[1])) return false;
    int count = 2;
    // Char skips blanks even when it fails, so the saved position is restored when no third part
    // follows.
    std::size_t beforeThird = s.Position();
    if (s.Char(fs.DateSeparator)) {
        if (!s.Number(n[2], len[2])) return false;
        count = 3;
    } else {
        s.Reset(beforeThird);
    }
    int year = 0, month = 0, day = 0;
    std::size_t yearDigits = 4;
    DateOrder order = OrderOf(fs.ShortDateFormat);
    // With two numbers the year is this year, and YMD reads them month first like MDY: "3/4" is
    // March 4.
    if (count == 2) {
        year = DecodeDate(os::Date()).year;
        if (order == DateOrder::DMY) {
            day = n[0];
            month = n[1];
        } else {
            month = n[0];
            day = n[1];
        }
    } else {
        switch (order) {
        case DateOrder::MDY: month = n[0]; day = n[1]; year = n[2]; yearDigits = len[2]; break;
        case DateOrder::DMY: day = n[0]; month = n[1]; year = n[2]; yearDigits = len[2]; break;
        // For YMD the expansion looks at the first number's digits, so "24/3/4" gets a two-digit
        // year.
        case DateOrder::YMD: year = n[0]; month = n[1]; day = n[2]; yearDigits = len[0]; break;
        }
        year = ExpandYear(year, yearDigits);
    }
    // The encoder decides validity, so a month of 13 or February 30 fails here rather than above.
    return TryEncodeDate(year, month, day, value);
}

// -1 for AM, 1 for PM, 0 when no marker stands here.
int ScanAmPm(Scanner& s, const TFormatSettings& fs) {
    // The settings' strings are tried before the plain "AM" and "PM".
    if (s.Word(fs.TimeAMString) || s.Word("AM")) return -1;
    if (s.Word(fs.TimePMString) || s.Word("PM")) return 1;
    return 0;
}

bool ScanTime(Scanner& s, const TFormatSettings& fs, TDateTime& value) {
    // A marker may stand before the hour; minutes, seconds and fraction are each optional in turn.
    int ampm = ScanAmPm(s, fs);
    int hour = 0, minute = 0, second = 0, ms = 0;
    std::size_t len = 0;
    if (!s.Number(hour, len)) return false;
    if (s.Char(fs.TimeSeparator)) {
        if (!s.Number(minute, len)) return false;
        if (s.Char(fs.TimeSeparator)) {
            if (!s.Number(second, len)) return false;
            if (s.Char(fs.DecimalSeparator)) {
                // More than three fraction digits fail; fewer are scaled up, so ".5" is 500 ms and
                // ".05" is 50 ms.
                if (!s.Number(ms, len) || len > 3) return false;
                for (; len < 3; ++len) ms *= 10;
            }
        }
    }
    // A second marker is looked for only when none came first, so "AM 3 PM" leaves "PM" unread and
    // AtEnd rejects it.
    if (ampm == 0) ampm = ScanAmPm(s, fs);
    if (ampm != 0) {
        // With a marker the hour must be 1 to 12: "12 AM" becomes 0, "12 PM" 12 and "3 PM" 15.
        if (hour < 1 || hour > 12) return false;
        hour = hour % 12 + (ampm > 0 ? 12 : 0);
    }
    return TryEncodeTime(hour, minute, second, ms, value);
}

}  // namespace

std::string FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& fs) {
    DateFormatter f(value, fs);
    // An empty pattern formats as "c".
    f.Append(pattern.empty() ? std::string_view("c") : pattern, 0);
    return f.Take();
}

// "ddddd" expands to the short date format and "tt" to the long time format.
std::string DateToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("ddddd", value, fs); }
std::string TimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("tt", value, fs); }
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("c", value, fs); }

bool TryStrToDate(std::string_view text, TDateTime& value, const TFormatSettings& fs) {
    Scanner s(text);
    TDateTime date = 0;
    // The whole text must be used up, trailing blanks aside; value is written only on success.
    if (!ScanDate(s, fs, date) || !s.AtEnd()) return false;
    value = date;
    return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value, const TFormatSettings& fs) {
    Scanner s(text);
    TDateTime time = 0;
    if (!ScanTime(s, fs, time) || !s.AtEnd()) return false;
    value = time;
    return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& fs) {
    Scanner s(text);
    TDateTime date = 0, time = 0;
    // Text with no date at its start is read again from the beginning as a time alone.
    if (!ScanDate(s, fs, date)) return TryStrToTime(text, value, fs);
    // A date alone is accepted; otherwise a time must follow and use up the rest.
    if (!s.AtEnd() && (!ScanTime(s, fs, time) || !s.AtEnd())) return false;
    // For a negative date the time is subtracted so its fraction adds to the magnitude: a date of
    // -2 with a time of 0.25 gives -2.25.
    value = date < 0 ? date - time : date + time;
    return true;
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& fs) {
    TDateTime v = 0;
    if (!TryStrToDate(text, v, fs)) throw EConvertError::NotValid(text, "date");
    return v;
}

TDateTime StrToTime(std::string_view text, const TFormatSettings& fs) {
    TDateTime v = 0;
    if (!TryStrToTime(text, v, fs)) throw EConvertError::NotValid(text, "time");
    return v;
}

TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs) {
    TDateTime v = 0;
    if (!TryStrToDateTime(text, v, fs)) throw EConvertError::NotValid(text, "date and time");
    return v;
}

}  // namespace orrisel::os
