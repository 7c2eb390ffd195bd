#pragma once
// BLOB fields (TBlobField; TMemoField for text, TGraphicField for pictures)
// whose contents the dataset reads and writes through a stream.
#include "platform/data/Field.h"
#include "platform/data/Stream.h"

namespace orrisel::data {

class TBlobField : public TField {
public:
    explicit TBlobField(TComponent* owner, TFieldType type = ftBlob);

    int BlobSize() const;
    bool IsNull() const override { return BlobSize() == 0; }
    void Clear() override;
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;

    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    Variant AsVariant() const override;

protected:
    // Grids show "(MEMO)" for a memo with text and "(memo)" for an empty one.
    void GetText(std::string& text, bool displayText) const override;
    void SetVarValue(const Variant& value) override;
};

class TMemoField : public TBlobField {
public:
    explicit TMemoField(TComponent* owner) : TBlobField(owner, ftMemo) {}
};

class TGraphicField : public TBlobField {
public:
    explicit TGraphicField(TComponent* owner) : TBlobField(owner, ftGraphic) {}
};

}  // namespace orrisel::data
