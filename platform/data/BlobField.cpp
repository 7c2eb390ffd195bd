/*
 * Gives BLOB fields their values only through streams the owning dataset creates on each call.
 * Every read or write opens a fresh stream in read or write mode and drops it when the call
 * returns. Stream and file transfer, string access, the variant value and IsNull, which is a size
 * check, all pass through those streams. So a field with no dataset throws on any access.
 */
#include "platform/data/BlobField.h"

#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"

#include <cctype>

namespace orrisel::data {

namespace {
// The shared guard for every stream access; it throws rather than dereference a missing dataset.
TDataSet& DataSetOf(const TField& field) {
    if (field.DataSet() == nullptr) throw EDatabaseError("Field '" + field.DisplayName() + "' has no dataset");
    return *field.DataSet();
}
}  // namespace

TBlobField::TBlobField(TComponent* owner, TFieldType type) : TField(owner, type) {}

int TBlobField::BlobSize() const {
    // const_cast is needed because CreateBlobStream takes a non-const field. Only bmRead is
    // requested here.
    auto stream = DataSetOf(*this).CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
    return stream->Size();
}

void TBlobField::Clear() {
    auto stream = DataSetOf(*this).CreateBlobStream(this, bmWrite);
    stream->SetSize(0);
}

void TBlobField::LoadFromStream(TStream& source) {
    auto stream = DataSetOf(*this).CreateBlobStream(this, bmWrite);
    // Rewinds the source so all of it is copied, wherever the caller left its position.
    source.SetPosition(0);
    stream->CopyFrom(source, source.Size());
}

void TBlobField::SaveToStream(TStream& dest) const {
    auto stream = DataSetOf(*this).CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
    const std::int32_t size = stream->Size();
    // An empty blob writes nothing to dest, so CopyFrom is never called with zero bytes.
    if (size > 0) dest.CopyFrom(*stream, size);
}

void TBlobField::LoadFromFile(const std::string& path) {
    TFileStream file(path, fmOpenRead);
    LoadFromStream(file);
}

void TBlobField::SaveToFile(const std::string& path) const {
    TFileStream file(path, fmCreate);
    SaveToStream(file);
}

std::string TBlobField::AsString() const {
    auto stream = DataSetOf(*this).CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
    // The string is sized from the stream first, then filled by one ReadBuffer from position zero.
    std::string text(static_cast<std::size_t>(stream->Size()), '\0');
    stream->SetPosition(0);
    stream->ReadBuffer(text.data(), static_cast<std::int32_t>(text.size()));
    return text;
}

void TBlobField::SetAsString(const std::string& value) {
    auto stream = DataSetOf(*this).CreateBlobStream(this, bmWrite);
    stream->WriteBuffer(value.data(), static_cast<std::int32_t>(value.size()));
}

Variant TBlobField::AsVariant() const {
    if (IsNull()) return Variant::Null();
    // Memo kinds become string variants; every other blob kind becomes a byte variant holding the
    // same bytes.
    if (DataType() == ftMemo || DataType() == ftFmtMemo) return Variant(AsString());
    const std::string s = AsString();
    return Variant(TBytes(s.begin(), s.end()));
}

void TBlobField::SetVarValue(const Variant& value) { SetAsString(value.AsString()); }

void TBlobField::GetText(std::string& text, bool displayText) const {
    // The edit text of a memo is its contents. Display text and every other blob kind get a tag
    // instead.
    if (!displayText && (DataType() == ftMemo || DataType() == ftFmtMemo)) {
        text = AsString();
        return;
    }
    switch (DataType()) {
        case ftMemo:
        case ftFmtMemo: text = "(Memo)"; break;
        case ftGraphic: text = "(Graphic)"; break;
        default: text = "(Blob)"; break;
    }
    const bool empty = IsNull();
    // For example, a graphic with data shows "(GRAPHIC)" and an empty blob shows "(blob)".
    for (char& c : text) c = static_cast<char>(empty ? std::tolower(c) : std::toupper(c));
}

}  // namespace orrisel::data
