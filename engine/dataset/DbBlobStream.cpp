/*
 * A stream over one BLOB field of the dataset's active record, using the host's table field calls
 * with logical field numbers. The constructor opens the BLOB unless the host reports it already
 * written in this edit, and Read, Write, Seek and Truncate keep a signed position_ that is passed
 * to the engine as an unsigned offset. The destructor first marks a written field as modified on
 * the host, then closes the BLOB only when the field is not marked. So a BLOB written through any
 * stream stays open until the record is posted or cancelled, while a BLOB that was only read is
 * closed.
 */
#include "engine/dataset/DbBlobStream.h"

#include "engine/table/DataFileFields.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/DbStatus.h"
#include "platform/data/DatabaseError.h"

namespace orrisel::engine {

namespace {
constexpr TFieldList kList = TFieldList::Logical;
}

TDbBlobStream::TDbBlobStream(data::TBlobField& field, data::TBlobStreamMode mode, TDbBlobHost& host)
    : field_(field), host_(host), buffer_(host.BlobRecordBuffer()), fieldNo_(static_cast<std::uint16_t>(field.FieldNo())) {
    // With no record buffer, opened_ stays false, so Read and Write return 0, Truncate does
    // nothing and the destructor does nothing.
    if (buffer_ == nullptr) return;
    // A field already written in this edit still has its BLOB open from that write, so it is
    // neither reopened nor checked for write access again.
    if (!host_.BlobModified(fieldNo_)) {
        if (mode == data::bmRead) Check(host_.BlobTableFields().OpenBlob(kList, fieldNo_, buffer_, TBlobOpenMode::Read));
        else OpenForWriting();
    }
    // This is set also when the BLOB was left open by an earlier stream, so this stream works on
    // the same open BLOB.
    opened_ = true;
    // position_ is still 0 here, so write mode starts by cutting the BLOB to zero length.
    if (mode == data::bmWrite) Truncate();
}

void TDbBlobStream::OpenForWriting() {
    // Both checks come before the engine call, so a read-only field or a dataset outside edit or
    // insert fails without opening the BLOB.
    if (field_.ReadOnly()) throw data::EDatabaseError("Field '" + field_.DisplayName() + "' cannot be modified");
    const data::TDataSetState state = host_.BlobDataSetState();
    if (state != data::dsEdit && state != data::dsInsert)
        throw data::EDatabaseError("Dataset not in edit or insert mode");
    Check(host_.BlobTableFields().OpenBlob(kList, fieldNo_, buffer_, TBlobOpenMode::Write));
}

TDbBlobStream::~TDbBlobStream() {
    if (!opened_) return;
    try {
        // The mark is set before the close test, so a BLOB this stream wrote is kept open and the
        // test below skips the close.
        if (modified_) host_.SetBlobModified(fieldNo_);
        // Closing fails only for a BLOB that is not open: nothing left to end.
        if (!host_.BlobModified(fieldNo_)) (void)host_.BlobTableFields().CloseBlob(kList, fieldNo_, buffer_);
        // The field-change event is raised only after the host has marked the field, so handlers
        // see it as modified.
        if (modified_) host_.BlobFieldChanged(field_);
    } catch (...) {
        // A destructor cannot report; the record's post or cancel ends the BLOB.
    }
}

void TDbBlobStream::Check(std::uint16_t status) const {
    // Any status other than Ok raises the engine error with the field's name.
    if (status != status::Ok) RaiseEngineError(status, {}, field_.FieldName());
}

std::int32_t TDbBlobStream::Read(void* buffer, std::int32_t count) {
    // Nothing lies before the start.
    if (!opened_ || count <= 0 || position_ < 0) return 0;
    std::uint32_t got = 0;
    const TStatus status = host_.BlobTableFields().ReadBlob(kList, fieldNo_, buffer_, static_cast<std::uint32_t>(position_),
                                                            buffer, static_cast<std::uint32_t>(count), got);
    // An offset at or past the end is not raised: whatever was got is returned, and the position
    // stays where it was.
    if (status == status::BadBlobOffset) return static_cast<std::int32_t>(got);
    // EndOfBlob marks a short read. The bytes got still count, and the position moves by that
    // amount.
    if (status != status::Ok && status != status::EndOfBlob) Check(status);
    position_ += static_cast<std::int32_t>(got);
    return static_cast<std::int32_t>(got);
}

std::int32_t TDbBlobStream::Write(const void* buffer, std::int32_t count) {
    if (!opened_ || count <= 0) return 0;
    // A position before the start must not become a huge offset.
    if (position_ < 0) Check(status::BadBlobOffset);
    Check(host_.BlobTableFields().WriteBlob(kList, fieldNo_, buffer_, static_cast<std::uint32_t>(position_),
                                            static_cast<std::uint32_t>(count), buffer));
    position_ += count;
    modified_ = true;
    return count;
}

std::int32_t TDbBlobStream::Seek(std::int32_t offset, data::TSeekOrigin origin) {
    switch (origin) {
        case data::soFromBeginning: position_ = offset; break;
        case data::soFromCurrent: position_ += offset; break;
        case data::soFromEnd: {
            std::uint32_t size = 0;
            if (opened_) Check(host_.BlobTableFields().GetBlobSize(kList, fieldNo_, buffer_, size));
            // Example: size 100 with offset -10 gives 90. An unopened stream counts its size as 0.
            // No origin checks the result, so a negative position can come out of here and is
            // dealt with by Read, Write and Truncate.
            position_ = static_cast<std::int32_t>(size) + offset;
            break;
        }
    }
    return position_;
}

void TDbBlobStream::Truncate() {
    if (!opened_) return;
    if (position_ < 0) Check(status::BadBlobOffset);
    // Everything from the current position onward is removed. Example: a 100-byte BLOB truncated
    // at position 40 keeps 40 bytes.
    Check(host_.BlobTableFields().TruncateBlob(kList, fieldNo_, buffer_, static_cast<std::uint32_t>(position_)));
    modified_ = true;
}

}  // namespace orrisel::engine
