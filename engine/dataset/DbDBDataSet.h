#pragma once
// A dataset bound to a database and a session by name: the database is
// opened through the session while the dataset uses it.
#include <bitset>
#include <string>
#include "engine/dataset/DbDataSet.h"
#include "engine/dataset/DbDatabase.h"

namespace orrisel::engine {

class TDbDBDataSet : public TDbDataSet, public TDbDatabaseUser {
public:
    // What the dataset uses the database for; any set keeps it open.
    enum DBFlag { dbfOpened = 0, dbfPrepared = 1, dbfTable = 3, dbfFieldList = 4, dbfIndexList = 5 };

    explicit TDbDBDataSet(data::TComponent* owner = nullptr) : TDbDataSet(owner) {}
    ~TDbDBDataSet() override;

    // Closed only, and not while the database is held (a prepared query
    // holds it); the name it already has changes nothing.
    const std::string& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const std::string& name);
    const std::string& SessionName() const { return sessionName_; }
    void SetSessionName(const std::string& name);
    // The database while the dataset holds it; nullptr otherwise.
    TDbDatabase* Database() const { return database_; }

    // The database closes: the dataset closes and lets go of it.
    void Disconnect() override { Close(); }
    virtual void SetDBFlag(int flag, bool on);

protected:
    void OpenCursor() override;
    void CloseCursor() override;
    TDbSession* DbSession() const override;
    // A setting the dataset is opened with changed.
    virtual void PropertyChanged() { DataEvent(data::dePropertyChange, 0); }

private:
    void ChangeName(std::string& stored, const std::string& name);

    std::bitset<16> flags_;
    TDbDatabase* database_ = nullptr;
    std::string databaseName_;
    std::string sessionName_;
};

}  // namespace orrisel::engine
