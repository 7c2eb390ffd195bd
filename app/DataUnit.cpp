/*
 * Describes each ledger table as a layout of fields and indexes and builds every table through the
 * one routine CreateLedgerTable. That routine points a TDbTable at the file's folder and name.
 * When the file is absent it creates the table from the plain field and index definitions, then it
 * restructures the table with the full definitions, adding defaults, minimums, locale and
 * description. Each public Create function passes one layout. The three memo tables get theirs
 * from MemoLayout, which builds a new layout per call from a key field and a description.
 */
#include "app/DataUnit.h"

#include <memory>
#include <vector>

#include "engine/dataset/DbTable.h"
#include "platform/data/FieldType.h"
#include "platform/data/IndexDefs.h"
#include "platform/os/FileSystem.h"

namespace orrisel::app {

namespace {

using namespace data;

// One field of a layout. Default and Minimum are text and reach only the restructure; an empty
// string leaves that column without one.
struct TLayoutField {
    const char* Name;
    TFieldType Type;
    int Size;
    bool Required;
    const char* Default;
    const char* Minimum;
};

// One index of a layout: its name, its field list as the engine takes it, and its options.
struct TLayoutIndex {
    const char* Name;
    const char* Fields;
    TIndexOptions Options;
};

// Description is stored with the table by the restructure. Fields go in list order and become
// field numbers 1, 2, … there.
struct TTableLayout {
    const char* Description;
    std::vector<TLayoutField> Fields;
    std::vector<TLayoutIndex> Indexes;
};

// Every table is numbered by RecNo, its primary index unnamed.
constexpr TLayoutField RecNoField{"RecNo", ftAutoInc, 0, false, "", ""};
// Unnamed, on RecNo, primary and unique. Every layout lists it first. The secondary indexes below
// take their field's name and no options.
constexpr TLayoutIndex PrimaryIndex{"", "RecNo", ixPrimary | ixUnique};

// The table's header as the ledger writes it.
constexpr std::uint16_t KoreanLocale = 1042;
constexpr std::uint16_t BlobBlockSize = 512;

const TTableLayout MainDbLayout{
    "Orrisel",
    {RecNoField,
     {"Date", ftDate, 0, true, "", ""},
     {"Kind", ftString, 4, true, "", ""},
     {"Item", ftString, 30, false, "", ""},
     {"Income", ftCurrency, 0, false, "0", "0"},
     {"Outcome", ftCurrency, 0, false, "0", "0"},
     {"Account", ftInteger, 0, false, "1", "1"},
     {"Bigo", ftString, 200, false, "", ""}},
    {PrimaryIndex, {"Date", "Date", 0}}};

const TTableLayout DetailLayout{
    "\xBB\xF3\xBC\xBC\xB3\xBB\xBF\xAA \xB5\xA5\xC0\xCC\xC5\xB8 \xC8\xAD\xC0\xCF",  // 상세내역 데이타 화일
    {RecNoField,
     {"MasterIndex", ftInteger, 0, true, "", ""},
     {"Name", ftString, 30, false, "", ""},
     {"Money", ftCurrency, 0, false, "0", "0"},
     {"Bigo", ftString, 200, false, "", ""}},
    {PrimaryIndex, {"MasterIndex", "MasterIndex", 0}}};

const TTableLayout PrDetailLayout{
    "\xC3\xD6\xB1\xD9\xB5\xA5\xC0\xCC\xC5\xB8\xC8\xAD\xC0\xCF",  // 최근데이타화일
    {RecNoField,
     {"Item", ftString, 30, true, "", ""},
     {"Name", ftString, 30, true, "", ""},
     {"Money", ftCurrency, 0, false, "0", ""}},
    {PrimaryIndex}};

const TTableLayout YesanLayout{
    "\xBF\xB9\xBB\xEA\xB5\xA5\xC0\xCC\xC5\xB8\xC6\xC4\xC0\xCF",  // 예산데이타파일
    {RecNoField,
     {"Date", ftDate, 0, true, "", ""},
     {"Kind", ftString, 4, true, "", ""},
     {"Item", ftString, 10, true, "", ""},
     {"Income", ftCurrency, 0, false, "0", "0"},
     {"Outcome", ftCurrency, 0, false, "0", "0"},
     {"Bigo", ftMemo, 0, false, "", ""}},
    {PrimaryIndex}};

// The three memo tables differ only in their key field and description.
TTableLayout MemoLayout(const char* description, const char* keyField) {
    // Fields in order: RecNo, then the key (a required 10-character string), then the memo.
    return {description,
            {RecNoField, {keyField, ftString, 10, true, "", ""}, {"AMemo", ftMemo, 0, false, "", ""}},
            {PrimaryIndex}};
}

// The table's folder (with its "/") and file name.
void Address(engine::TDbTable& table, const std::string& path) {
    // Splits at the last '/' after normalising separators: "/x/Data/MainDb.Dat" gives folder
    // "/x/Data/" and table "MainDb.Dat". A path with no slash gives an empty folder and the whole
    // path as table name.
    const std::string normal = os::NormalizeSeparators(path);
    const std::size_t slash = normal.rfind('/');
    const std::size_t split = slash == std::string::npos ? 0 : slash + 1;
    table.SetDatabaseName(normal.substr(0, split));
    table.SetTableName(normal.substr(split));
}

// Creates the table when missing, then restructures it: only the
// restructure carries defaults, minimums, locale and description.
void CreateLedgerTable(const std::string& path, const TTableLayout& layout) {
    auto table = std::make_unique<engine::TDbTable>();
    Address(*table, path);
    // Exclusive for both the creation and the restructure that follows on the same object.
    table->SetExclusive(true);

    table->FieldDefs().Clear();
    for (const TLayoutField& f : layout.Fields) table->FieldDefs().Add(f.Name, f.Type, f.Size, f.Required);
    table->IndexDefs().Clear();
    for (const TLayoutIndex& i : layout.Indexes) table->IndexDefs().Add(i.Name, i.Fields, i.Options);
    // An existing table is left as it is here; its layout is still brought into line by the
    // restructure below.
    if (!table->Exists()) table->CreateTable();

    table->RestructureFieldDefs().Clear();
    // The restructure numbers fields from 1 by pre-increment, so RecNo is field 1 in every layout.
    int fieldNo = 0;
    for (const TLayoutField& f : layout.Fields)
        table->RestructureFieldDefs().Add(f.Name, f.Type, f.Size, f.Required, f.Default, f.Minimum, "", "", ++fieldNo);
    table->RestructureIndexDefs().Clear();
    for (const TLayoutIndex& i : layout.Indexes) table->RestructureIndexDefs().Add(i.Name, i.Fields, i.Options, 0);
    // Runs on every call, new table or old. A structure the engine cannot convert surfaces here as
    // its error.
    table->AlterTable(KoreanLocale, 0, 1, 0, false, "", layout.Description, BlobBlockSize, true);
}

}  // namespace

void CreateMainDbTable(const std::string& path) { CreateLedgerTable(path, MainDbLayout); }
void CreateDetailTable(const std::string& path) { CreateLedgerTable(path, DetailLayout); }
void CreatePrDetailTable(const std::string& path) { CreateLedgerTable(path, PrDetailLayout); }
void CreateYesanTable(const std::string& path) { CreateLedgerTable(path, YesanLayout); }

void CreateWeekMemoTable(const std::string& path) {
    CreateLedgerTable(path, MemoLayout("\xC1\xD6\xB0\xA3\xB8\xDE\xB8\xF0\xC8\xAD\xC0\xCF", "AWeekDate"));  // 주간메모화일
}

void CreateMonthMemoTable(const std::string& path) {
    CreateLedgerTable(path, MemoLayout("\xBF\xF9\xB0\xA3\xB8\xDE\xB8\xF0\xC8\xAD\xC0\xCF", "AMonthDate"));  // 월간메모화일
}

void CreateYearMemoTable(const std::string& path) {
    CreateLedgerTable(path, MemoLayout("\xB3\xE2\xB0\xA3\xB8\xDE\xB8\xF0\xC8\xAD\xC0\xCF", "AYearDate"));  // 년간메모화일
}

}  // namespace orrisel::app
