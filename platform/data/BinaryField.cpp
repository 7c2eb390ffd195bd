/*
 * Reads and writes raw byte values in the record buffer. AsBytes and SetAsBytes do the work, and
 * the string and variant accessors only convert to and from TBytes. A fixed byte field fills
 * exactly DataSize bytes. A variable one puts a two-byte length before the bytes, so its buffer is
 * Size plus two.
 */
#include "platform/data/BinaryField.h"

#include "platform/data/DatabaseError.h"

#include <algorithm>
#include <cstring>

namespace orrisel::data {

TBinaryField::TBinaryField(TComponent* owner, TFieldType type) : TField(owner, type) { SetSize(16); }

TBytes TBinaryField::AsBytes() const {
    // The whole record form is read at once. A null value, where GetData returns false, yields an
    // empty vector.
    TBytes raw(static_cast<std::size_t>(DataSize()));
    if (!GetData(raw.data())) return {};
    if (DataType() != ftVarBytes) return raw;
    std::uint16_t length;
    std::memcpy(&length, raw.data(), 2);
    // A stored length beyond the field is damage: keep to the field.
    length = static_cast<std::uint16_t>(std::min<int>(length, Size()));
    return TBytes(raw.begin() + 2, raw.begin() + 2 + length);
}

void TBinaryField::SetAsBytes(const TBytes& value) {
    // Only the payload is checked against Size; the length prefix of a var field does not count.
    if (static_cast<int>(value.size()) > Size())
        throw EDatabaseError("Value of field '" + DisplayName() + "' is too long");
    // Zero-filled, so the bytes after a short value are zeros. For example, three bytes written to
    // a Size 16 var field are followed by 13 zero bytes.
    TBytes raw(static_cast<std::size_t>(DataSize()), 0);
    std::size_t at = 0;
    if (DataType() == ftVarBytes) {
        const auto length = static_cast<std::uint16_t>(value.size());
        std::memcpy(raw.data(), &length, 2);
        at = 2;
    }
    std::copy(value.begin(), value.end(), raw.begin() + static_cast<std::ptrdiff_t>(at));
    SetData(raw.data());
}

std::string TBinaryField::AsString() const {
    const TBytes b = AsBytes();
    return std::string(b.begin(), b.end());
}

void TBinaryField::SetAsString(const std::string& value) { SetAsBytes(TBytes(value.begin(), value.end())); }

Variant TBinaryField::AsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(AsBytes());
}

void TBinaryField::SetVarValue(const Variant& value) { SetAsBytes(value.AsBytes()); }

// Shows only a tag, never the bytes, whichever display mode is asked for.
void TBinaryField::GetText(std::string& text, bool) const { text = "(" + std::string(DataType() == ftBytes ? "Bytes" : "VarBytes") + ")"; }

}  // namespace orrisel::data
