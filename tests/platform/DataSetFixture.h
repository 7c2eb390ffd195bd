/*
 * Gives each dataset, data-link and field test a fresh five-record TMemoryDataSet. SetUp adds five
 * columns, opens the dataset, appends records 1..5 through AddEntry and goes back to the first, so
 * every test starts browsing on RecNo 1. F, Current and All read the dataset by field name, and
 * All leaves the cursor at the end. TRecordingLink and LogEvents both write into the one log
 * vector, so link notices and dataset events appear in the order they fire.
 */
#pragma once
// A memory dataset of ledger-like entries and an event log shared by the
// dataset, data-link and field tests.
#include "support/MemoryDataSet.h"

#include "platform/data/DataLink.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/os/Calendar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orrisel::data::testing {

// A link that writes down what it is told.
class TRecordingLink : public TDataLink {
public:
    // The log is held by reference and must outlive the link; the tag prefixes each entry so two
    // links sharing one log can be told apart.
    explicit TRecordingLink(std::vector<std::string>& log, std::string tag = "link")
        : log_(log), tag_(std::move(tag)) {}
    // Runs after "update data" is logged, so a test can write a field the way a control would
    // while the dataset posts.
    std::function<void()> onUpdateData;

protected:
    void ActiveChanged() override { Add(Active() ? "active" : "inactive"); }
    void EditingChanged() override { Add(Editing() ? "editing" : "not editing"); }
    // A null field means the whole record changed and is logged as "-".
    void RecordChanged(TField* f) override { Add("record " + (f != nullptr ? f->FieldName() : std::string("-"))); }
    void DataSetChanged() override { Add("changed"); }
    void DataSetScrolled(int distance) override { Add("scrolled " + std::to_string(distance)); }
    void LayoutChanged() override { Add("layout"); }
    void UpdateData() override {
        Add("update data");
        if (onUpdateData) onUpdateData();
    }

private:
    // Each entry reads "tag: text", for example "link: scrolled 1".
    void Add(const std::string& s) { log_.push_back(tag_ + ": " + s); }
    std::vector<std::string>& log_;
    std::string tag_;
};

class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ds = std::make_unique<TMemoryDataSet>();
        ds->AddColumn("RecNo", ftInteger);
        ds->AddColumn("Name", ftString, 10);
        ds->AddColumn("Income", ftCurrency);
        ds->AddColumn("Date", ftDate);
        ds->AddColumn("Paid", ftBoolean);
        ds->Open();
        // Record i gets RecNo i, Name "Namei", an Income of i*1000 units and the i-th day of one
        // month; Paid is never set and stays null.
        for (int i = 1; i <= rows; ++i) AddEntry(i, "Name" + std::to_string(i), i * 1000, os::EncodeDate(2005, 1, i));
        // Appending leaves the cursor on the last record, so First brings it back to RecNo 1 with
        // Bof set.
        ds->First();
    }

    void AddEntry(int recNo, const std::string& name, std::int64_t won, TDateTime date) {
        ds->Append();
        F("RecNo").SetAsInteger(recNo);
        F("Name").SetAsString(name);
        // Currency::FromUnits turns a whole number of won into the currency value.
        F("Income").SetAsCurrency(Currency::FromUnits(won));
        F("Date").SetAsDateTime(date);
        ds->Post();
    }

    TField& F(const std::string& name) { return ds->FieldByName(name); }
    // Reads RecNo, which gives the record's place only while the initial order and contents are
    // untouched.
    int Current() { return F("RecNo").AsInteger(); }
    std::vector<int> All() {
        std::vector<int> out;
        // All() walks to Eof and leaves the cursor there, on the last record.
        for (ds->First(); !ds->Eof(); ds->Next()) out.push_back(Current());
        return out;
    }
    // Hooks every dataset event into the log.
    void LogEvents() {
        // Each hook replaces any handler already set on that event; the name is a string literal,
        // so capturing its pointer stays valid.
        auto hook = [this](TDataSet::TDataSetNotifyEvent& e, const char* name) {
            e = [this, name](TDataSet&) { log.push_back(name); };
        };
        hook(ds->BeforeOpen, "BeforeOpen");
        hook(ds->AfterOpen, "AfterOpen");
        hook(ds->BeforeClose, "BeforeClose");
        hook(ds->AfterClose, "AfterClose");
        hook(ds->BeforeInsert, "BeforeInsert");
        hook(ds->AfterInsert, "AfterInsert");
        hook(ds->BeforeEdit, "BeforeEdit");
        hook(ds->AfterEdit, "AfterEdit");
        hook(ds->BeforePost, "BeforePost");
        hook(ds->AfterPost, "AfterPost");
        hook(ds->BeforeCancel, "BeforeCancel");
        hook(ds->AfterCancel, "AfterCancel");
        hook(ds->BeforeDelete, "BeforeDelete");
        hook(ds->AfterDelete, "AfterDelete");
        hook(ds->BeforeScroll, "BeforeScroll");
        hook(ds->AfterScroll, "AfterScroll");
        hook(ds->OnNewRecord, "OnNewRecord");
    }

    // Five records: tests expecting All() to be 1..5 rely on this count.
    static constexpr int rows = 5;
    std::vector<std::string> log;  // before ds: closing the dataset still logs
    std::unique_ptr<TMemoryDataSet> ds;
};

}  // namespace orrisel::data::testing
