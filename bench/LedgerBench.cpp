// The ledger's own statements on ten years of a large congregation's books
// (10^5 entries, 2.5 x 10^5 detail lines, fixed seed), run by the engine
// through its query component and by SQLite over the same rows with the
// same indexes. Each statement runs warm as the whole cycle the ledger
// pays: prepare, execute, read every row, close. Prints one `ratio:` line
// per statement (ours / SQLite, below 1 is faster), then inserts, updates
// and deletes by date, then each side's peak memory for the statements,
// measured in a fresh process of this program.
//
//   LedgerBench [--skip NAME]... [--data DIR [--changes]]
//     --skip NAME  leaves out a statement or a change (its short name as printed),
//                  or "after changes", the rows' comparison after the changes
//     --data DIR   keeps the tables in DIR and uses them again when they are
//                  there; the changes, which alter them, are then left out
//     --changes    with --data: only the changes, on a copy of DIR's tables in
//                  a fresh temporary folder (for profiles of the writes without
//                  building the data)
//     --seconds N  times each statement for at least N seconds (for profiles)
//
// SQLite holds its texts in UTF-8, as it is meant to; our rows are turned
// into UTF-8 before they are compared.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "engine/dataset/DbQuery.h"
#include "engine/dataset/DbSessionComponent.h"
#include "engine/dataset/DbTable.h"
#include "platform/data/Field.h"
#include "platform/data/FieldType.h"
#include "platform/data/IndexDefs.h"
#include "platform/os/Calendar.h"
#include "platform/os/Cp949.h"

namespace {

using namespace orrisel;
namespace fs = std::filesystem;

// The detail lines' master numbers run from 1 to Entries, so this count also bounds the RecNo
// values the lines point at.
constexpr int Entries = 100000;
constexpr int DetailLines = 250000;
// Fixed so that every run, and the memory child's own MakePeople, draws the same people, dates and
// amounts; the statements and the row comparison depend on both sides seeing identical data.
constexpr unsigned Seed = 20261213;

// ---- the data

struct TEntry {
    // Kept as a plain day count so the SQLite side can store it as an INTEGER and our side's dates
    // can be turned back into the same number for comparison.
    int date;  // whole days since 1899-12-30
    // Chooses both the Kind text and which of Income or Outcome receives the amount; the other
    // column gets 0.
    bool income;
    std::string item;  // UTF-8
    double amount;
    int account;
    // Empty when the entry has no remark; the SQLite side stores that as NULL.
    std::string bigo;
};

struct TDetailLine {
    // The 1-based position of the owning entry, matching the RecNo that entry gets when appended
    // in order.
    int master;
    std::string name;
    double money;
};

const char* const IncomeItems[] = {"주일헌금", "십일조", "감사헌금", "건축헌금", "선교헌금", "절기헌금", "구제헌금", "기타수입"};
const char* const OutcomeItems[] = {"인건비", "관리비", "선교비", "구제비", "교육비", "행사비", "비품구입", "기타지출"};
const char* const Surnames[] = {"김", "이", "박", "최", "정", "강", "조", "윤", "장", "임", "한", "오", "서", "신", "권"};
const char* const Syllables[] = {"민", "서", "지", "현", "영", "수", "철", "희", "은", "경", "준", "혜", "성", "미", "진",
                                 "숙", "호", "정", "순", "동"};
const std::string IncomeKind = "수입";
const std::string OutcomeKind = "지출";

// Holds what MakeData draws: entries in date order, their detail lines, the pool of names, and the
// calendar the statements pick dates from.
struct TLedgerData {
    std::vector<TEntry> entries;
    std::vector<TDetailLine> details;
    std::vector<std::string> people;
    // In whole days, the same scale as TEntry::date.
    int firstSunday = 0;
    int weeks = 0;
};

// Ten years of Sundays, most entries on a Sunday; the entry's lines follow
// it, as the detail window adds them.
// The people and the calendar: all the statements need to know.
TLedgerData MakePeople(std::mt19937& random) {
    TLedgerData data;
    // 15 surnames times 20 times 20 syllables give 6000 possible names, so 2000 draws can repeat a
    // name; the name list groups them.
    for (int i = 0; i < 2000; ++i) {
        std::string name = Surnames[random() % std::size(Surnames)];
        name += Syllables[random() % std::size(Syllables)];
        name += Syllables[random() % std::size(Syllables)];
        data.people.push_back(name);
    }
    data.firstSunday = os::DateToDays(os::EncodeDate(2016, 1, 3));
    // 522 weeks are 3654 days, about ten years of Sundays counted from firstSunday.
    data.weeks = 522;
    return data;
}

TLedgerData MakeData() {
    std::mt19937 random(Seed);
    // MakePeople must make the generator's first draws: MemoryChild rebuilds only the people from
    // the same seed and relies on getting the same names, including the person the statements ask
    // about.
    TLedgerData data = MakePeople(random);
    std::vector<int> dates(Entries);
    for (int& d : dates) {
        // Picks one of the 522 weeks; the next line gives its Sunday, or, one time in five, a day
        // 1 to 6 days earlier. For example week 300 with offset 3 gives firstSunday + 2097.
        const int week = static_cast<int>(random() % data.weeks);
        d = data.firstSunday + 7 * week - (random() % 5 == 0 ? static_cast<int>(random() % 6) + 1 : 0);
    }
    // Sorted so entries, and the RecNo they get when appended, rise with the date, as a ledger
    // filled week by week would be.
    std::sort(dates.begin(), dates.end());
    for (int i = 0; i < Entries; ++i) {
        TEntry e;
        e.date = dates[i];
        // About two entries in three are income.
        e.income = random() % 3 != 0;
        e.item = e.income ? IncomeItems[random() % std::size(IncomeItems)] : OutcomeItems[random() % std::size(OutcomeItems)];
        // Whole thousands from 1000 to 500000, so sums stay exact and both sides print the same
        // two decimals.
        e.amount = 1000.0 * (1 + random() % 500);
        e.account = 1 + static_cast<int>(random() % 3);
        // About one entry in four carries a remark.
        if (random() % 4 == 0) e.bigo = "비고 " + std::to_string(i);
        data.entries.push_back(e);
    }
    for (int i = 0; i < DetailLines; ++i) {
        // Spread over the entries in order; the lines of one entry sit together.
        const int master = 1 + static_cast<int>(static_cast<long long>(i) * Entries / DetailLines);
        // Each line's name is any of the 2000 people and its money a whole thousand from 1000 to
        // 100000.
        data.details.push_back({master, data.people[random() % data.people.size()], 1000.0 * (1 + random() % 100)});
    }
    return data;
}

// ---- the statements

using TParamValue = std::variant<int, std::string>;  // a date (days) or a text

// The name is what our side looks the parameter up by; the SQLite side ignores it and binds by
// position.
struct TParam {
    const char* name;
    TParamValue value;
};

struct TStatement {
    const char* name;
    // Kept in UTF-8 here; RunOurs and ExecOurs convert each line to CP949 before handing it over.
    std::vector<std::string> lines;  // the ledger's text, line by line
    std::string peer;                // the same question in SQLite's words
    std::vector<TParam> params;      // in the order the markers stand
};

int DaysOf(int year, int month, int day) { return os::DateToDays(os::EncodeDate(year, month, day)); }

std::vector<TStatement> Statements(const TLedgerData& data) {
    // The Sunday of week 300, well inside the ten years, for the statements that ask about one
    // day.
    const int sunday = data.firstSunday + 7 * 300;
    // The 'CSDate'/'CEDate' names match the markers in our text; the SQLite text asks for the end
    // before the start, so each statement lists the end first, as in {monthEnd, monthStart}.
    const TParam monthStart{"CSDate", DaysOf(2021, 10, 1)}, monthEnd{"CEDate", DaysOf(2021, 10, 31)};
    const TParam yearStart{"CSDate", DaysOf(2021, 1, 1)}, yearEnd{"CEDate", DaysOf(2021, 12, 31)};
    // Index 17 is a fixed pick; MemoryChild rebuilds the same list, so it names the same person
    // there.
    const std::string person = data.people[17];
    const std::string sumSelect = "Select Sum(T.Income) as InSummary, Sum(T.OutCome) as OutSummary";
    const std::string peerSum = "Select Sum(T.Income), Sum(T.OutCome) From MainDB T ";
    // The join text is shared, word for word, by both sides' statements.
    const std::string join = "join maindb on detail.Masterindex = maindb.RecNo";
    // Some of our statements have no Order by while their SQLite text does; the result check sorts
    // both row lists, so only the timing sees that difference.
    return {
        {"week sum", {sumSelect, "From MainDB T", "Where 'Date' = :CDate"}, peerSum + "Where Date = ?", {{"CDate", sunday}}},
        {"carried balance", {sumSelect, "From MainDB T", "Where 'Date' < :CDate"}, peerSum + "Where Date < ?",
         {{"CDate", sunday}}},
        {"month group",
         {"Select Kind, Item, Sum(T.Income) As InSummary, Sum(T.OutCome) As OutSummary, Sum(T.Account) As AccountSummary ",
          "From MainDB T", "Where 'Date' <= :CEDate and 'Date' >= :CSDate", "Group by Kind, Item", "Order by Kind, Item"},
         "Select Kind, Item, Sum(T.Income), Sum(T.OutCome), Sum(T.Account) From MainDB T Where Date <= ? and Date >= ? "
         "Group by Kind, Item Order by Kind, Item",
         {monthEnd, monthStart}},
        {"year group",
         {"Select Kind, Item, Sum(T.Income) As InSummary, Sum(T.OutCome) As OutSummary", "From MainDB T",
          "Where 'Date' <= :CEDate and 'Date' >= :CSDate", "Group by Kind, Item"},
         "Select Kind, Item, Sum(T.Income), Sum(T.OutCome) From MainDB T Where Date <= ? and Date >= ? "
         "Group by Kind, Item Order by Kind, Item",
         {yearEnd, yearStart}},
        {"item list", {"Select Kind, Item", "From MainDB", "Group by Kind, Item", "Order By Kind, Item"},
         "Select Kind, Item From MainDB Group by Kind, Item Order By Kind, Item", {}},
        {"per-item like",
         {"select Item, Kind, 'Date', Income, Outcome from maindb", "where Item like :PItem",
          "and ('Date' <= :CEDate and 'Date' >= :CSDate)", "order by Date"},
         "select Item, Kind, Date, Income, Outcome from maindb where Item like ? and (Date <= ? and Date >= ?) "
         "order by Date",
         {{"PItem", std::string("%감사%")}, yearEnd, yearStart}},
        {"name list", {"Select Name", "From Detail T", "Group by Name", "Order By Name"},
         "Select Name From Detail T Group by Name Order By Name", {}},
        {"per-person join",
         {"select Name, Kind, Item, Sum(Money) As Summary from detail", join, "where Name like :PName",
          "and (MainDb.Date <= :CEDate and MainDb.Date >= :CSDate)", "group by Name, Kind, Item", "order by Name"},
         "select Name, Kind, Item, Sum(Money) from detail " + join +
             " where Name like ? and (MainDb.Date <= ? and MainDb.Date >= ?) group by Name, Kind, Item order by Name",
         {{"PName", "%" + person + "%"}, yearEnd, yearStart}},
        {"item breakdown",
         {"Select Item, Name, Sum(Money) As Summary From Detail", join, "Where Item = :AItem", "And Kind = :AKind",
          "And MainDB.Date<= :CEDate and MainDB.Date >= :CSDate", "Group by Item, Name", "Order by Name"},
         "Select Item, Name, Sum(Money) From Detail " + join +
             " Where Item = ? And Kind = ? And MainDB.Date<= ? and MainDB.Date >= ? Group by Item, Name Order by Name",
         {{"AItem", std::string(IncomeItems[2])}, {"AKind", IncomeKind}, monthEnd, monthStart}},
        {"certificate",
         {"select Name, Kind, Item, Sum(Money) As Summary from detail", join, "where Name = :PName", "and Kind = :PKind",
          "and (MainDb.Date <= :CEDate and MainDb.Date >= :CSDate)", "group by Name, Kind, Item"},
         "select Name, Kind, Item, Sum(Money) from detail " + join +
             " where Name = ? and Kind = ? and (MainDb.Date <= ? and MainDb.Date >= ?) group by Name, Kind, Item "
             "order by Name, Kind, Item",
         {{"PName", person}, {"PKind", IncomeKind}, yearEnd, yearStart}},
    };
}

using TRows = std::vector<std::string>;

// Both sides' money and sums go through this one format, so 1000 becomes "1000.00" on each and the
// texts compare equal.
std::string Number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// ---- our side

engine::TDbTable* NewTable(const std::string& dir, const char* name, bool exclusive) {
    // The caller owns the returned table; every caller here wraps it in a unique_ptr.
    auto* table = new engine::TDbTable;
    table->SetDatabaseName(dir);
    table->SetTableName(name);
    table->SetExclusive(exclusive);
    return table;
}

// One column of a ledger table, given both to the create and to the restructure that follows it.
struct TLayoutField {
    const char* name;
    data::TFieldType type;
    int size;
    bool required;
    const char* defaultValue;
    const char* minimum;
};

// As the ledger creates its tables: made when missing, then restructured
// with defaults, minimums, locale and description.
void CreateLedgerTable(const std::string& dir, const char* name, const char* description,
                       const std::vector<TLayoutField>& fields, const char* secondIndex) {
    // Opened exclusive, as the create and alter steps below work on the whole table.
    std::unique_ptr<engine::TDbTable> table(NewTable(dir, name, true));
    table->FieldDefs().Clear();
    for (const TLayoutField& f : fields) table->FieldDefs().Add(f.name, f.type, f.size, f.required);
    table->IndexDefs().Clear();
    // RecNo as primary unique index and one secondary index named after its own field, the same
    // indexes the SQLite side creates as Date and MasterIndex.
    table->IndexDefs().Add("", "RecNo", data::ixPrimary | data::ixUnique);
    table->IndexDefs().Add(secondIndex, secondIndex, 0);
    table->CreateTable();
    table->RestructureFieldDefs().Clear();
    int fieldNo = 0;
    for (const TLayoutField& f : fields)
        table->RestructureFieldDefs().Add(f.name, f.type, f.size, f.required, f.defaultValue, f.minimum, "", "", ++fieldNo);
    table->RestructureIndexDefs().Clear();
    table->RestructureIndexDefs().Add("", "RecNo", data::ixPrimary | data::ixUnique, 0);
    table->RestructureIndexDefs().Add(secondIndex, secondIndex, 0, 0);
    table->AlterTable(1042, 0, 1, 0, false, "", description, 512, true);
}

void BuildOurs(const std::string& dir, const TLedgerData& data) {
    using namespace data;
    // Kind holds 4 bytes, which fits two Hangul syllables in CP949 at two bytes each, the length
    // of both Kind texts.
    CreateLedgerTable(dir, "MainDb.Dat", "Orrisel",
                      {{"RecNo", ftAutoInc, 0, false, "", ""},
                       {"Date", ftDate, 0, true, "", ""},
                       {"Kind", ftString, 4, true, "", ""},
                       {"Item", ftString, 30, false, "", ""},
                       {"Income", ftCurrency, 0, false, "0", "0"},
                       {"Outcome", ftCurrency, 0, false, "0", "0"},
                       {"Account", ftInteger, 0, false, "1", "1"},
                       {"Bigo", ftString, 200, false, "", ""}},
                      "Date");
    CreateLedgerTable(dir, "Detail.Dat", "\xBB\xF3\xBC\xBC\xB3\xBB\xBF\xAA \xB5\xA5\xC0\xCC\xC5\xB8 \xC8\xAD\xC0\xCF",
                      {{"RecNo", ftAutoInc, 0, false, "", ""},
                       {"MasterIndex", ftInteger, 0, true, "", ""},
                       {"Name", ftString, 30, false, "", ""},
                       {"Money", ftCurrency, 0, false, "0", "0"},
                       {"Bigo", ftString, 200, false, "", ""}},
                      "MasterIndex");
    // Appended in the entries' sorted order, one Append and Post per row, as the entry window
    // posts them.
    std::unique_ptr<engine::TDbTable> main(NewTable(dir, "MainDb.Dat", true));
    main->Open();
    for (const TEntry& e : data.entries) {
        main->Append();
        main->FieldByName("Date").SetAsDateTime(e.date);
        // Texts are stored in CP949; OurValue turns them back into UTF-8 for comparison.
        main->FieldByName("Kind").SetAsString(os::Utf8ToCp949(e.income ? IncomeKind : OutcomeKind));
        main->FieldByName("Item").SetAsString(os::Utf8ToCp949(e.item));
        // Exactly one of Income and Outcome gets the amount, so the sums over each column split
        // income from expense.
        main->FieldByName("Income").SetAsFloat(e.income ? e.amount : 0);
        main->FieldByName("Outcome").SetAsFloat(e.income ? 0 : e.amount);
        main->FieldByName("Account").SetAsInteger(e.account);
        main->FieldByName("Bigo").SetAsString(os::Utf8ToCp949(e.bigo));
        main->Post();
    }
    main->Close();
    std::unique_ptr<engine::TDbTable> detail(NewTable(dir, "Detail.Dat", true));
    detail->Open();
    for (const TDetailLine& d : data.details) {
        detail->Append();
        // The master number is the entry's position from 1, set explicitly, as no lookup is done
        // here.
        detail->FieldByName("MasterIndex").SetAsInteger(d.master);
        detail->FieldByName("Name").SetAsString(os::Utf8ToCp949(d.name));
        detail->FieldByName("Money").SetAsFloat(d.money);
        detail->Post();
    }
    detail->Close();
}

// Renders a field the way TPeer::Run renders SQLite's value for the same column, so rows can be
// compared as text.
std::string OurValue(const data::TField& field) {
    using namespace data;
    // Matches the "NULL" that TPeer::Run writes for SQLITE_NULL.
    if (field.IsNull()) return "NULL";
    switch (field.DataType()) {
        // Dates become their day count, the integer the SQLite side stores in Date.
        case ftDate: return std::to_string(os::DateToDays(field.AsDateTime()));
        case ftFloat:
        case ftCurrency:
        case ftBCD: return Number(field.AsFloat());
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc: return std::to_string(field.AsInteger());
        // Texts and any type not listed come back from CP949 into UTF-8.
        default: return os::Cp949ToUtf8(field.AsString());
    }
}

// Dates go in through SetAsDate with their day count, texts in CP949; the params' order does not
// matter on this side, since each is found by name.
void SetParams(engine::TDbQuery& query, const std::vector<TParam>& params) {
    for (const TParam& p : params) {
        if (const int* days = std::get_if<int>(&p.value))
            query.ParamByName(p.name).SetAsDate(*days);
        else
            query.ParamByName(p.name).SetAsString(os::Utf8ToCp949(std::get<std::string>(p.value)));
    }
}

// Prepare, execute, read every row, close: as the ledger's views do.
TRows RunOurs(const std::string& dir, const TStatement& s) {
    // A fresh query on every call, so each timed run pays the whole prepare, execute, read and
    // close cycle.
    engine::TDbQuery query;
    query.SetDatabaseName(dir);
    for (const std::string& line : s.lines) query.SQL().Add(os::Utf8ToCp949(line));
    SetParams(query, s.params);
    query.Open();
    TRows rows;
    // Every field of every row is converted, so the reading cost is part of the timing.
    for (query.First(); !query.Eof(); query.Next()) {
        std::string row;
        // Fields are joined with "|", the separator TPeer::Run uses too.
        for (int i = 0; i < query.FieldCount(); ++i) row += (i ? "|" : "") + OurValue(*query.Fields()[i]);
        rows.push_back(std::move(row));
    }
    query.Close();
    return rows;
}

// For statements that return no rows: the same setup as RunOurs, then ExecSQL instead of reading.
void ExecOurs(const std::string& dir, const std::vector<std::string>& lines, const std::vector<TParam>& params) {
    engine::TDbQuery query;
    query.SetDatabaseName(dir);
    for (const std::string& line : lines) query.SQL().Add(os::Utf8ToCp949(line));
    SetParams(query, params);
    query.ExecSQL();
}

// ---- SQLite's side

class TPeer {
public:
    explicit TPeer(const std::string& path) {
        // Opens the database file, creating it when missing.
        sqlite3_open(path.c_str(), &db_);
        // Lets SQLite hand writes to the system without waiting for them to reach the disk, so the
        // writes are not dominated by syncs.
        Exec("PRAGMA synchronous=OFF");
    }
    ~TPeer() { sqlite3_close(db_); }
    TPeer(const TPeer&) = delete;
    TPeer& operator=(const TPeer&) = delete;

    // Errors are printed and the run goes on; nothing is thrown.
    void Exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s: %s\n", sql, error ? error : "?");
            sqlite3_free(error);
        }
    }
    // On failure the error is printed and the returned statement may be null.
    sqlite3_stmt* Prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "sqlite: %s: %s\n", sql.c_str(), sqlite3_errmsg(db_));
        return s;
    }
    // Binds by position from 1 in the params' order, which must be the order the '?' markers stand
    // in the SQL text.
    static void Bind(sqlite3_stmt* s, const std::vector<TParam>& params) {
        int n = 0;
        for (const TParam& p : params) {
            if (const int* days = std::get_if<int>(&p.value))
                sqlite3_bind_int(s, ++n, *days);
            else
                sqlite3_bind_text(s, ++n, std::get<std::string>(p.value).c_str(), -1, SQLITE_TRANSIENT);
        }
    }

    // The same two tables and indexes as BuildOurs, with RecNo as the INTEGER PRIMARY KEY.
    void Build(const TLedgerData& data) {
        Exec("CREATE TABLE MainDb (RecNo INTEGER PRIMARY KEY, Date INTEGER NOT NULL, Kind TEXT NOT NULL, Item TEXT,"
             " Income REAL DEFAULT 0, Outcome REAL DEFAULT 0, Account INTEGER DEFAULT 1, Bigo TEXT)");
        Exec("CREATE INDEX Date ON MainDb (Date)");
        Exec("CREATE TABLE Detail (RecNo INTEGER PRIMARY KEY, MasterIndex INTEGER NOT NULL, Name TEXT,"
             " Money REAL DEFAULT 0, Bigo TEXT)");
        Exec("CREATE INDEX MasterIndex ON Detail (MasterIndex)");
        // All inserts run in one transaction, ended by the COMMIT below.
        Exec("BEGIN");
        sqlite3_stmt* s = Prepare("INSERT INTO MainDb VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        int recNo = 0;
        for (const TEntry& e : data.entries) {
            // RecNo is set explicitly from 1, so detail line master numbers point at the right
            // entries.
            sqlite3_bind_int(s, 1, ++recNo);
            sqlite3_bind_int(s, 2, e.date);
            // SQLITE_STATIC is used since every bound text lives in data or in a global for the
            // whole step.
            sqlite3_bind_text(s, 3, (e.income ? IncomeKind : OutcomeKind).c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 4, e.item.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_double(s, 5, e.income ? e.amount : 0);
            sqlite3_bind_double(s, 6, e.income ? 0 : e.amount);
            sqlite3_bind_int(s, 7, e.account);
            // An empty remark becomes NULL.
            if (e.bigo.empty()) sqlite3_bind_null(s, 8);
            else sqlite3_bind_text(s, 8, e.bigo.c_str(), -1, SQLITE_STATIC);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        // The detail rows' Bigo is always NULL.
        s = Prepare("INSERT INTO Detail VALUES (?, ?, ?, ?, NULL)");
        recNo = 0;
        for (const TDetailLine& d : data.details) {
            sqlite3_bind_int(s, 1, ++recNo);
            sqlite3_bind_int(s, 2, d.master);
            sqlite3_bind_text(s, 3, d.name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_double(s, 4, d.money);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        Exec("COMMIT");
        // Gathers the table and index statistics SQLite's planner uses.
        Exec("ANALYZE");
    }

    // The same cycle as RunOurs: prepare, bind, step through every row, finalize.
    TRows Run(const TStatement& st) {
        sqlite3_stmt* s = Prepare(st.peer);
        Bind(s, st.params);
        TRows rows;
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                if (i) row += "|";
                // Each value's own type decides its text: integer sums as plain numbers, REAL
                // values through Number, so sums of money read as "1234.00".
                switch (sqlite3_column_type(s, i)) {
                    case SQLITE_NULL: row += "NULL"; break;
                    case SQLITE_INTEGER: row += std::to_string(sqlite3_column_int64(s, i)); break;
                    case SQLITE_FLOAT: row += Number(sqlite3_column_double(s, i)); break;
                    default: row += reinterpret_cast<const char*>(sqlite3_column_text(s, i));
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(s);
        return rows;
    }

    // A single step suffices for statements that return no rows; its result is not checked.
    void ExecParams(const std::string& sql, const std::vector<TParam>& params) {
        sqlite3_stmt* s = Prepare(sql);
        Bind(s, params);
        sqlite3_step(s);
        sqlite3_finalize(s);
    }

private:
    sqlite3* db_ = nullptr;
};

// ---- timing

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of several warm runs: at least three, and more while under
// `seconds` have gone by.
double Best(const std::function<void()>& work, double seconds) {
    // The first run warms caches and is not counted.
    work();
    double best = 1e30, total = 0;
    // At least three timed runs, then more while their total is under seconds, up to 100000 runs;
    // with the default 0.25 s a statement of 10 ms runs about 25 times.
    for (int run = 0; run < 3 || (total < seconds && run < 100000); ++run) {
        const double t = Seconds(work);
        best = std::min(best, t);
        total += t;
    }
    return best;
}

void Report(const std::string& what, double ours, double peer) {
    std::printf("%-22s ours %10.6f s  sqlite %10.6f s\n", what.c_str(), ours, peer);
    std::printf("ratio: %s %.3f\n", what.c_str(), ours / peer);
    std::fflush(stdout);
}

// Row order among equal sort keys is each engine's own; the rows must agree.
bool SameRows(TRows a, TRows b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

void RunStatements(const std::string& dir, TPeer& peer, const std::vector<TStatement>& statements,
                   const std::set<std::string>& skip, double seconds) {
    for (const TStatement& s : statements) {
        if (skip.count(s.name)) {
            std::printf("%-22s skipped\n", s.name);
            continue;
        }
        // One run of each side before timing, to compare their rows; a difference is printed but
        // the timing still follows.
        const TRows ours = RunOurs(dir, s);
        const TRows theirs = peer.Run(s);
        if (!SameRows(ours, theirs)) {
            std::printf("%s: ROWS DIFFER (ours %zu, sqlite %zu)\n", s.name, ours.size(), theirs.size());
            // Shows up to the first five rows side by side in each side's own order, with "-"
            // where one side has fewer.
            for (std::size_t i = 0; i < std::min<std::size_t>(5, std::max(ours.size(), theirs.size())); ++i)
                std::printf("  %s   ||   %s\n", i < ours.size() ? ours[i].c_str() : "-",
                            i < theirs.size() ? theirs[i].c_str() : "-");
        }
        const double t1 = Best([&] { RunOurs(dir, s); }, seconds);
        const double t2 = Best([&] { peer.Run(s); }, seconds);
        std::printf("%-22s %zu rows\n", s.name, ours.size());
        Report(s.name, t1, t2);
    }
}

// Inserts one at a time as the entry window posts them; updates and
// deletes of whole Sundays.
void RunChanges(const std::string& dir, TPeer& peer, const TLedgerData& data, const std::set<std::string>& skip) {
    // 2000 single inserts, and 20 Sundays each for the updates and the deletes.
    constexpr int Inserts = 2000, Days = 20;
    // The Sunday of week 400, the base for all three changes.
    const int sunday = data.firstSunday + 7 * 400;
    std::vector<std::vector<TParam>> rows;
    for (int i = 0; i < Inserts; ++i) {
        // Inserts go to the 50 Sundays of weeks 400 to 449, item by item in turn over the 8 income
        // items.
        rows.push_back({{"D", sunday + 7 * (i % 50)}, {"K", IncomeKind}, {"I", std::string(IncomeItems[i % 8])},
                        {"B", "추가 " + std::to_string(i)}});
    }
    const std::vector<std::string> insert = {"Insert Into MainDb (MainDb.Date, Kind, Item, Income, Outcome, Account, Bigo)",
                                             "Values (:D, :K, :I, 1000, 0, 1, :B)"};
    const std::string peerInsert =
        "Insert Into MainDb (Date, Kind, Item, Income, Outcome, Account, Bigo) Values (?, ?, ?, 1000, 0, 1, ?)";
    // Each change touches dates of its own: leaving one out alters no other's rows.
    if (!skip.count("insert")) {
        // Each insert is its own query with its own prepare; the changes are timed once, since
        // each run alters the data.
        const double ours = Seconds([&] {
            for (const auto& p : rows) ExecOurs(dir, insert, p);
        });
        const double theirs = Seconds([&] {
            for (const auto& p : rows) peer.ExecParams(peerInsert, p);
        });
        Report("insert", ours, theirs);
    }

    if (!skip.count("update by date")) {
        const double ours = Seconds([&] {
            // Updates the Sundays of weeks 399 down to 380.
            for (int d = 0; d < Days; ++d)
                ExecOurs(dir, {"Update MainDb Set Bigo = :B", "Where 'Date' = :CDate"},
                         {{"B", std::string("고침")}, {"CDate", sunday - 7 * (d + 1)}});
        });
        const double theirs = Seconds([&] {
            for (int d = 0; d < Days; ++d)
                peer.ExecParams("Update MainDb Set Bigo = ? Where Date = ?",
                                {{"B", std::string("고침")}, {"CDate", sunday - 7 * (d + 1)}});
        });
        Report("update by date", ours, theirs);
    }

    if (!skip.count("delete by date")) {
        const double ours = Seconds([&] {
            // Deletes the Sundays of weeks 370 down to 351, apart from the updated and inserted
            // weeks.
            for (int d = 0; d < Days; ++d)
                ExecOurs(dir, {"Delete From MainDb", "Where 'Date' = :CDate"}, {{"CDate", sunday - 7 * (d + 30)}});
        });
        const double theirs = Seconds([&] {
            for (int d = 0; d < Days; ++d)
                peer.ExecParams("Delete From MainDb Where Date = ?", {{"CDate", sunday - 7 * (d + 30)}});
        });
        Report("delete by date", ours, theirs);
    }

    // Profiles of the changes alone leave the comparison's full read out.
    if (skip.count("after changes")) return;
    // A full read of MainDb, every column, to check both sides hold the same rows after the
    // changes.
    const TStatement check{"after changes", {"Select RecNo, 'Date', Kind, Item, Income, Outcome, Account, Bigo From MainDb"},
                           "Select RecNo, Date, Kind, Item, Income, Outcome, Account, Bigo From MainDb", {}};
    if (!SameRows(RunOurs(dir, check), peer.Run(check))) std::printf("after changes: ROWS DIFFER\n");
}

// ---- peak memory, each side alone in a fresh process

// This process's peak resident memory in KB (the high-water mark of its
// own address space, which a fork and exec do not carry over).
long OwnPeak() {
    // Reads the VmHWM line, the peak resident size in kB; -1 when the file cannot be opened or has
    // no such line.
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long peak = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::atol(line + 6);
    }
    std::fclose(status);
    return peak;
}

long PeakOf(const char* self, const char* side, const std::string& dir, const std::set<std::string>& skip) {
    // Runs this program again in --memory mode for one side, passing on the skips so the child
    // runs the same statements.
    std::string command = std::string("'") + self + "' --memory " + side + " '" + dir + "'";
    for (const std::string& s : skip) command += " --skip '" + s + "'";
    std::FILE* child = ::popen(command.c_str(), "r");
    if (child == nullptr) return -1;
    long peak = -1;
    char line[256];
    // The child's answer is the number after its "peak " line.
    while (std::fgets(line, sizeof line, child) != nullptr) {
        if (std::strncmp(line, "peak ", 5) == 0) peak = std::atol(line + 5);
    }
    // A child that fails or exits non-zero gives -1.
    return ::pclose(child) == 0 ? peak : -1;
}

int MemoryChild(const std::string& side, const std::string& dir, const std::set<std::string>& skip) {
    // Only the people and the calendar are rebuilt, which is all Statements reads from the data;
    // the seed makes them the same as the parent's.
    std::mt19937 random(Seed);
    const std::vector<TStatement> statements = Statements(MakePeople(random));
    if (side == "ours") {
        // Our side needs its session active around the queries, as the parent has it.
        engine::Session().SetActive(true);
        for (const TStatement& s : statements)
            if (!skip.count(s.name)) RunOurs(dir, s);
        engine::Session().SetActive(false);
    } else {
        // dir ends in "/", so this is the parent's own ledger.db.
        TPeer peer(dir + "ledger.db");
        for (const TStatement& s : statements)
            if (!skip.count(s.name)) peer.Run(s);
    }
    // The line PeakOf looks for.
    std::printf("peak %ld\n", OwnPeak());
    return 0;
}

// The changes alone, on a copy of the kept tables (both sides') that is
// removed after.
int ChangesOnCopy(const std::string& dataDir, const std::set<std::string>& skip) {
    // Both sides' tables must already be there; ledger.db is the sign that a --data run has built
    // them.
    if (dataDir.empty() || !fs::exists(fs::path(dataDir) / "ledger.db")) {
        std::printf("--changes needs --data with the tables built\n");
        return 1;
    }
    // Named by process id, so runs side by side do not share a folder.
    const fs::path dir = fs::temp_directory_path() / ("orrisel-ledgerbench-" + std::to_string(::getpid()));
    // Copies both sides' tables, so the kept ones stay untouched by the changes.
    fs::copy(dataDir, dir, fs::copy_options::recursive);
    const std::string folder = dir.string() + "/";
    // RunChanges needs only the first Sunday, but the whole data is made from the seed to get it.
    const TLedgerData data = MakeData();
    engine::Session().SetActive(true);
    engine::Session().SetPrivateDir(folder);
    {
        // In its own block, so SQLite closes the copy before the folder is removed.
        TPeer peer(folder + "ledger.db");
        RunChanges(folder, peer, data, skip);
    }
    engine::Session().SetActive(false);
    fs::remove_all(dir);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::set<std::string> skip;
    std::string memorySide, memoryDir, dataDir;
    double seconds = 0.25;
    bool changesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // --skip may be given many times; each name is added to the set.
        if (arg == "--skip" && i + 1 < argc) skip.insert(argv[++i]);
        else if (arg == "--data" && i + 1 < argc) dataDir = argv[++i];
        else if (arg == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (arg == "--changes") changesOnly = true;
        else if (arg == "--memory" && i + 2 < argc) {
            memorySide = argv[++i];
            memoryDir = argv[++i];
        }
    }
    try {
        // A memory child does nothing else.
        if (!memorySide.empty()) return MemoryChild(memorySide, memoryDir, skip);
        if (changesOnly) return ChangesOnCopy(dataDir, skip);
        const bool kept = !dataDir.empty();
        const fs::path dir =
            kept ? fs::path(dataDir) : fs::temp_directory_path() / ("orrisel-ledgerbench-" + std::to_string(::getpid()));
        // Built tables are used again only when the folder is kept and SQLite's file is already
        // there; our tables are then taken to be there too.
        const bool reuse = kept && fs::exists(dir / "ledger.db");
        fs::create_directories(dir);
        const std::string folder = dir.string() + "/";
        TLedgerData data = MakeData();
        engine::Session().SetActive(true);
        engine::Session().SetPrivateDir(folder);
        // Reused tables report a build time of 0.
        const double built = reuse ? 0 : Seconds([&] { BuildOurs(folder, data); });
        TPeer peer(folder + "ledger.db");
        const double peerBuilt = reuse ? 0 : Seconds([&] { peer.Build(data); });
        std::printf("data: %d entries, %d detail lines (built: ours %.1f s, sqlite %.1f s)\n", Entries, DetailLines,
                    built, peerBuilt);
        const std::vector<TStatement> statements = Statements(data);
        RunStatements(folder, peer, statements, skip, seconds);
        // The statements' memory before the changes alter the data.
        const long oursPeak = PeakOf(argv[0], "ours", folder, skip);
        const long peerPeak = PeakOf(argv[0], "sqlite", folder, skip);
        std::printf("peak memory of the statements: ours %ld KB, sqlite %ld KB\n", oursPeak, peerPeak);
        std::printf("ratio: peak memory %.3f\n", static_cast<double>(oursPeak) / static_cast<double>(peerPeak));
        // Only on a temporary folder: on a kept one the changes would alter the tables later runs
        // use again.
        if (!kept) RunChanges(folder, peer, data, skip);
        engine::Session().SetActive(false);
        if (!kept) fs::remove_all(dir);
    } catch (const std::exception& e) {
        // A failure, such as a filesystem error, is printed and the program exits with 1.
        std::printf("failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
