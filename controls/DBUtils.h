#pragma once
// Small dataset routines and the locate object through which lookup
// controls find a record by a field's text: the current record first, then
// the dataset's own locate or a scan, and back where it was when nothing
// matches.
#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "controls/AppUtils.h"
#include "platform/data/DataSet.h"

namespace orrisel::controls {

class TLocateObject {
public:
    TLocateObject() = default;
    virtual ~TLocateObject() = default;
    TLocateObject(const TLocateObject&) = delete;
    TLocateObject& operator=(const TLocateObject&) = delete;

    data::TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(data::TDataSet* dataSet);
    bool Locate(const std::string& keyField, const std::string& keyValue, bool exact, bool caseSensitive);
    // Set by the lookup control before each locate.
    bool IndexSwitch = true;

protected:
    virtual void CheckFieldType(data::TField& field) { (void)field; }
    virtual void ActiveChanged() {}
    virtual bool LocateFull();
    virtual bool LocateKey() { return false; }
    virtual bool LocateCallback();
    virtual bool UseKey() { return false; }
    virtual bool FilterApplicable();
    bool MatchesLookupValue(const data::TField& field) const;

    data::TField* LookupField() const { return lookupField_; }
    const std::string& LookupValue() const { return lookupValue_; }
    bool LookupExact() const { return lookupExact_; }
    bool CaseSensitive() const { return caseSensitive_; }

private:
    bool Search(data::TField& field);

    data::TDataSet* dataSet_ = nullptr;
    data::TField* lookupField_ = nullptr;
    std::string lookupValue_;
    bool lookupExact_ = false;
    bool caseSensitive_ = false;
    data::TBookmark bookmark_;
};

using TCreateLocateFactory = std::function<std::unique_ptr<TLocateObject>()>;
// The factory CreateLocate asks; an empty one gives plain locate objects.
void RegisterLocateFactory(TCreateLocateFactory factory);
std::unique_ptr<TLocateObject> CreateLocate(data::TDataSet* dataSet);

[[noreturn]] void RaiseDbError(const std::string& message);
bool SetToBookmark(data::TDataSet& dataSet, const data::TBookmark& bookmark);
bool IsDataSetEmpty(data::TDataSet& dataSet);
// Data components have no form for an owner here; a form that keeps one
// names its section when given.
std::string GetComponentIniSection(const data::TComponent& component, const QObject* form = nullptr);

// Per field "<dataset><field>" = "index,width,visible".
void SaveFieldsLayout(data::TDataSet& dataSet, TIniObject ini, const std::string& section);
void RestoreFieldsLayout(data::TDataSet& dataSet, TIniObject ini, const std::string& section, bool restoreVisible);

}  // namespace orrisel::controls
