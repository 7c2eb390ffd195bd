#pragma once
// The stream over the BLOB of a field in a dataset's active record buffer,
// working through the engine table's BLOB calls.
#include <cstdint>

#include "platform/data/BlobField.h"
#include "platform/data/DataSetTypes.h"
#include "platform/data/Stream.h"

namespace orrisel::engine {

class TDataFileFields;

// What the stream needs of the dataset that hands it out.
class TDbBlobHost {
public:
    virtual ~TDbBlobHost() = default;
    // The field calls of the table the dataset's cursor is on.
    virtual TDataFileFields& BlobTableFields() = 0;
    // The record buffer the dataset's state calls for; nullptr when none.
    virtual std::uint8_t* BlobRecordBuffer() = 0;
    virtual data::TDataSetState BlobDataSetState() const = 0;
    // Whether the field was written during the active record's edit; its
    // BLOB then stays open until the record is posted or cancelled.
    virtual bool BlobModified(std::uint16_t fieldNo) const = 0;
    virtual void SetBlobModified(std::uint16_t fieldNo) = 0;
    // The field-change event for the field.
    virtual void BlobFieldChanged(data::TField& field) = 0;
};

class TDbBlobStream : public data::TStream {
public:
    TDbBlobStream(data::TBlobField& field, data::TBlobStreamMode mode, TDbBlobHost& host);
    ~TDbBlobStream() override;

    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::int32_t Seek(std::int32_t offset, data::TSeekOrigin origin) override;
    bool Opened() const { return opened_; }
    bool Modified() const { return modified_; }

protected:
    void Truncate() override;

private:
    void Check(std::uint16_t status) const;
    void OpenForWriting();

    data::TBlobField& field_;
    TDbBlobHost& host_;
    std::uint8_t* buffer_ = nullptr;
    std::uint16_t fieldNo_ = 0;
    bool opened_ = false;
    bool modified_ = false;
    std::int32_t position_ = 0;
};

}  // namespace orrisel::engine
