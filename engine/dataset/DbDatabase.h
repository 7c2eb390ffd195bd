#pragma once
// The database component: a logical name for a directory, connected from
// Open to Close. It holds no engine resource of its own. It reaches its
// session through TDbSessionLink and its datasets through TDbDatabaseUser,
// so it depends on neither the session component nor the datasets.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/Component.h"

namespace orrisel::engine {

class TDbSessionLink;

// What a database needs of a dataset using it: to let go of the database
// when it closes.
class TDbDatabaseUser {
public:
    virtual ~TDbDatabaseUser() = default;
    virtual void Disconnect() = 0;
};

// True for an empty name and for one holding ":", "\" or "/" outside
// double-byte characters: such a name stands for a directory.
bool IsDirectoryName(std::string_view name);

class TDbDatabase : public data::TComponent {
public:
    using TNotifyEvent = std::function<void(TDbDatabase& sender)>;

    explicit TDbDatabase(data::TComponent* owner);
    ~TDbDatabase() override;

    std::string EngineVersion() const;
    void SetEngineVersion(const std::string&) {}

    bool Connected() const { return connection_ != 0; }
    // While loading only kept; applied by Loaded.
    void SetConnected(bool value);
    void Open();
    void Close();
    const std::string& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const std::string& name);
    const std::string& Directory() const;
    void SetDirectory(const std::string& directory);
    bool HandleShared() const { return handleShared_; }
    void SetHandleShared(bool value);
    bool KeepConnection() const { return keepConnection_; }
    void SetKeepConnection(bool value);
    const std::string& SessionName() const { return sessionName_; }
    void SetSessionName(const std::string& name);
    bool Temporary() const { return temporary_; }
    std::int32_t RefCount() const { return refCount_; }
    // The session it belongs to; nullptr when its named session is gone.
    TDbSessionLink* Session() const { return session_; }

    void Loaded();

    // The datasets using the database; closing it closes them.
    void AddDataSet(TDbDatabaseUser* dataSet);
    void RemoveDataSet(TDbDatabaseUser* dataSet);
    int DataSetCount() const { return static_cast<int>(dataSets_.size()); }

    TNotifyEvent BeforeConnect;

protected:
    void Notification(data::TComponent* component, data::TOperation operation) override;

private:
    friend class TDbSession;
    void MoveToSession(TDbSessionLink* session);
    void CheckInactive() const;
    void CheckNameFree(const std::string& name);

    std::vector<TDbDatabaseUser*> dataSets_;
    bool keepConnection_ = true;
    bool temporary_ = false;
    bool streamedConnected_ = false;
    bool handleShared_ = false;
    std::int32_t refCount_ = 0;
    std::int32_t connection_ = 0;
    TDbSessionLink* session_ = nullptr;
    std::string sessionName_;
    std::string databaseName_;
    std::string directory_;
};

}  // namespace orrisel::engine
