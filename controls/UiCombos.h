#pragma once
// Owner-drawn combo boxes whose lists the control builds itself: the
// sixteen standard colours with a swatch, and the machine's font families
// with a TrueType or device mark. Their OnChange fires only when the chosen
// value really changes; where the style allows typing, a name (or a colour
// number) is accepted as well.
#include <QComboBox>
#include <string>
#include <vector>

#include "platform/ui/Bitmap.h"
#include "platform/ui/Color.h"
#include "platform/ui/Events.h"

namespace orrisel::controls {

enum class TOwnerDrawComboStyle { csDropDown, csSimple, csDropDownList };

class TOwnerDrawComboBox : public QComboBox {
public:
    explicit TOwnerDrawComboBox(QWidget* parent = nullptr);

    TOwnerDrawComboStyle Style() const { return style_; }
    void SetStyle(TOwnerDrawComboStyle style);
    // The font's character height + 1, at least 9.
    virtual int ItemHeightFor() const;
    // Paints item `index` (-1: the empty box) into `bitmap` at its size.
    virtual void DrawItem(ui::TBitmap& bitmap, int index, bool selected) = 0;
    // Rebuilds the list the control owns.
    virtual void PopulateList() = 0;

    ui::TNotifyEvent OnChange;

protected:
    void DoChange();
    bool AllowsTyping() const { return style_ != TOwnerDrawComboStyle::csDropDownList; }
    // Sets the shown index or text without reacting to it.
    void Show(int index);
    void ShowText(const std::string& text);
    bool Updating() const { return updating_; }
    void SetUpdating(bool updating) { updating_ = updating; }
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    TOwnerDrawComboStyle style_ = TOwnerDrawComboStyle::csDropDownList;
    bool updating_ = false;
};

enum TColorComboOption : unsigned { coIncludeDefault = 1, coIncludeNone = 2 };

class TColorComboBox : public TOwnerDrawComboBox {
public:
    explicit TColorComboBox(QWidget* parent = nullptr);

    ui::TColor ColorValue() const;
    void SetColorValue(ui::TColor value);
    const std::vector<std::string>& ColorNames() const { return colorNames_; }
    void SetColorNames(const std::vector<std::string>& names);
    bool DisplayNames() const { return displayNames_; }
    void SetDisplayNames(bool v);
    unsigned Options() const { return options_; }
    void SetOptions(unsigned options);
    ui::TColor ItemColor(int index) const;

    void PopulateList() override;
    void DrawItem(ui::TBitmap& bitmap, int index, bool selected) override;

private:
    void Apply(ui::TColor value, bool force);
    void TextChanged();

    ui::TColor colorValue_ = ui::clBlack;
    bool displayNames_ = true;
    std::vector<std::string> colorNames_;
    unsigned options_ = 0;
};

enum class TFontDevice { fdScreen, fdPrinter, fdBoth };
enum TFontListOption : unsigned {
    foAnsiOnly = 1, foTrueTypeOnly = 2, foFixedPitchOnly = 4, foNoOEMFonts = 8, foOEMFontsOnly = 16,
    foScalableOnly = 32, foNoSymbolFonts = 64,
};
// Font types of a family, as each item carries them.
enum : unsigned { RASTER_FONTTYPE = 1, DEVICE_FONTTYPE = 2, TRUETYPE_FONTTYPE = 4, NOT_SYMBOL_FONT = 256 };

class TFontComboBox : public TOwnerDrawComboBox {
public:
    explicit TFontComboBox(QWidget* parent = nullptr);

    // CP949; a Korean face name of the settings selects the family it
    // stands for.
    std::string FontName() const;
    void SetFontName(const std::string& name);
    TFontDevice Device() const { return device_; }
    void SetDevice(TFontDevice device);
    unsigned Options() const { return options_; }
    void SetOptions(unsigned options);
    bool TrueTypeOnly() const { return options_ & foTrueTypeOnly; }
    void SetTrueTypeOnly(bool v) { SetOptions(v ? options_ | foTrueTypeOnly : options_ & ~foTrueTypeOnly); }
    bool UseFonts() const { return useFonts_; }
    void SetUseFonts(bool v);
    unsigned ItemFontType(int index) const;

    int ItemHeightFor() const override;
    void PopulateList() override;
    void DrawItem(ui::TBitmap& bitmap, int index, bool selected) override;

private:
    void Rebuild();
    void TextChanged();

    QImage trueTypeMark_, deviceMark_;
    TFontDevice device_ = TFontDevice::fdScreen;
    unsigned options_ = 0;
    bool useFonts_ = false;
};

}  // namespace orrisel::controls
