/*
 * Finds a record whose field text matches a lookup value, and saves or restores a dataset's field
 * layout in an ini store. Locate records the key, value and options, rejects text the field type
 * cannot hold, then Search tries the current record, a key search, the dataset's Locate or a scan
 * in that order, returning to the saved bookmark when nothing matched. Subclasses come from the
 * registered factory and override the search hooks.
 */
#include "controls/DBUtils.h"

#include <QGuiApplication>
#include <cstdio>
#include <map>

#include "controls/StrUtils.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/os/Collation.h"
#include "platform/os/NumberText.h"

namespace orrisel::controls {

namespace {

TCreateLocateFactory& LocateFactory() {
    // One factory for the whole program, built on first use so a registration from a static
    // initialiser finds it constructed.
    static TCreateLocateFactory factory;
    return factory;
}

// The hourglass while a dataset searches; nothing without a GUI application.
class THourGlass {
public:
    // The cursor changes only when the application is a QGuiApplication; the destructor restores
    // it however LocateFull ends.
    THourGlass() : on_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (on_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~THourGlass() {
        if (on_) QGuiApplication::restoreOverrideCursor();
    }
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;

private:
    bool on_;
};

bool IsStringField(const data::TField& field) {
    using namespace data;
    return field.DataType() == ftString || field.DataType() == ftFixedChar || field.DataType() == ftWideString;
}

// A number word of a stored layout, or the current value when it is none.
int LayoutWord(int n, const std::string& value, int current) {
    std::int32_t v = 0;
    // Example: word 2 of "3,80,1" is 80; a missing or non-numeric word keeps the current value.
    return os::TryStrToInt(ExtractNthWord(n, value, CharSet(" ,")), v) ? v : current;
}

}  // namespace

void TLocateObject::SetDataSet(data::TDataSet* dataSet) {
    // The hook runs while the old dataset is still set.
    ActiveChanged();
    dataSet_ = dataSet;
}

bool TLocateObject::MatchesLookupValue(const data::TField& field) const {
    std::string text = field.Text();
    // A partial match compares only the leading characters: "Smithson" is cut to "Smith" for the
    // value "Smith".
    if (!lookupExact_ && text.size() > lookupValue_.size()) text.resize(lookupValue_.size());
    return caseSensitive_ ? os::AnsiCompareStr(text, lookupValue_) == 0
                          : os::AnsiCompareText(text, lookupValue_) == 0;
}

bool TLocateObject::LocateFull() {
    data::TLocateOptions options = 0;
    if (!caseSensitive_) options |= data::loCaseInsensitive;
    if (!lookupExact_) options |= data::loPartialKey;
    // An empty lookup value is passed to the dataset's Locate as a null value.
    const data::Variant value = lookupValue_.empty() ? data::Variant::Null() : data::Variant(lookupValue_);
    THourGlass wait;
    return dataSet_->Locate(lookupField_->FieldName(), {value}, options);
}

bool TLocateObject::LocateCallback() {
    // Moves the cursor; Search returns to the bookmark when no record matches.
    for (dataSet_->First(); !dataSet_->Eof(); dataSet_->Next())
        if (MatchesLookupValue(*lookupField_)) return true;
    return false;
}

bool TLocateObject::FilterApplicable() {
    return lookupField_->FieldKind() == data::fkData || lookupField_->FieldKind() == data::fkInternalCalc;
}

bool TLocateObject::Locate(const std::string& keyField, const std::string& keyValue, bool exact,
                           bool caseSensitive) {
    if (dataSet_ == nullptr) return false;
    dataSet_->CheckBrowseMode();
    data::TField& field = dataSet_->FieldByName(keyField);
    lookupValue_ = keyValue;
    lookupExact_ = exact;
    // Fields that are not strings are always compared case-sensitively.
    caseSensitive_ = caseSensitive || !IsStringField(field);
    lookupField_ = &field;
    // Clears the lookup state on every way out, thrown errors included.
    struct Forget {
        TLocateObject* self;
        ~Forget() {
            self->lookupValue_.clear();
            self->lookupField_ = nullptr;
            self->bookmark_.clear();
        }
    } forget{this};
    if (!IsStringField(field)) {
        // Only non-string fields are checked; any Exception from the check means no match.
        try {
            CheckFieldType(field);
        } catch (const Exception&) {
            return false;  // text the field cannot hold matches nothing
        }
    }
    return Search(field);
}

bool TLocateObject::Search(data::TField& field) {
    // Saved before anything moves, so a failed search returns to this record.
    bookmark_ = dataSet_->GetBookmark();
    dataSet_->DisableControls();
    struct Enable {
        data::TDataSet* dataSet;
        ~Enable() { dataSet->EnableControls(); }
    } enable{dataSet_};
    // An empty dataset has no current record to match.
    if (!dataSet_->IsEmpty() && MatchesLookupValue(field)) return true;
    bool found = false;
    // The base class has no key search, as UseKey is false, so it uses the dataset's Locate for
    // data and internal-calc fields and scans the rest.
    if (UseKey())
        found = LocateKey();
    else if (FilterApplicable())
        found = LocateFull();
    else
        found = LocateCallback();
    if (!found) SetToBookmark(*dataSet_, bookmark_);
    return found;
}

void RegisterLocateFactory(TCreateLocateFactory factory) { LocateFactory() = std::move(factory); }

std::unique_ptr<TLocateObject> CreateLocate(data::TDataSet* dataSet) {
    std::unique_ptr<TLocateObject> result =
        LocateFactory() ? LocateFactory()() : std::make_unique<TLocateObject>();
    if (result != nullptr && dataSet != nullptr) result->SetDataSet(dataSet);
    return result;
}

void RaiseDbError(const std::string& message) { throw data::EDatabaseError(message); }

bool SetToBookmark(data::TDataSet& dataSet, const data::TBookmark& bookmark) {
    // A closed or empty dataset, an empty bookmark or one the dataset reports invalid leaves the
    // cursor where it is.
    if (!dataSet.Active() || bookmark.empty() || (dataSet.Bof() && dataSet.Eof()) ||
        !dataSet.BookmarkValid(bookmark))
        return false;
    try {
        dataSet.GotoBookmark(bookmark);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool IsDataSetEmpty(data::TDataSet& dataSet) { return !dataSet.Active() || (dataSet.Bof() && dataSet.Eof()); }

std::string GetComponentIniSection(const data::TComponent& component, const QObject* form) {
    return form != nullptr ? GetDefaultSection(form) : component.Name();
}

void SaveFieldsLayout(data::TDataSet& dataSet, TIniObject ini, const std::string& section) {
    const std::string sect = section.empty() ? GetComponentIniSection(dataSet) : section;
    for (data::TField* field : dataSet.Fields()) {
        char value[48];
        std::snprintf(value, sizeof value, "%d,%d,%d", field->Index(), field->DisplayWidth(),
                      field->Visible() ? 1 : 0);
        // Keys join the dataset and field names with no separator.
        IniWriteString(ini, sect, dataSet.Name() + field->FieldName(), value);
    }
}

void RestoreFieldsLayout(data::TDataSet& dataSet, TIniObject ini, const std::string& section, bool restoreVisible) {
    const std::string sect = section.empty() ? GetComponentIniSection(dataSet) : section;
    std::map<data::TField*, int> wanted;
    // A copy, so moving fields with SetIndex does not disturb the loop's order.
    const std::vector<data::TField*> fields(dataSet.Fields().begin(), dataSet.Fields().end());
    for (data::TField* field : fields) {
        const std::string value = IniReadString(ini, sect, dataSet.Name() + field->FieldName(), "");
        // Fields with no stored entry want their current index.
        wanted[field] = field->Index();
        if (value.empty()) continue;
        wanted[field] = LayoutWord(1, value, field->Index());
        field->SetDisplayWidth(LayoutWord(2, value, field->DisplayWidth()));
        if (restoreVisible) field->SetVisible(LayoutWord(3, value, field->Visible() ? 1 : 0) != 0);
    }
    // Fills positions from 0 upward, moving to each the first field in copied order that wants it;
    // a field wanting a taken or out-of-range position gets no SetIndex call. Example: wanted
    // indexes 1 and 0 put the second field first.
    for (int position = 0; position < static_cast<int>(fields.size()); ++position)
        for (data::TField* field : fields)
            if (wanted[field] == position) {
                field->SetIndex(position);
                break;
            }
}

}  // namespace orrisel::controls
