#pragma once
// The glyph of a speed button: a strip of up to five state pictures, the
// missing ones derived (embossed when disabled, grey when inactive), kept in
// image lists shared by every button with glyphs of one size; and the layout
// and drawing of glyph, caption and drop-down mark on a button face.
#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Canvas.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace orrisel::controls {

// The ordinal is the picture's place in the glyph strip.
enum class TButtonState { bsUp, bsDisabled, bsDown, bsExclusive, bsInactive };
enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

constexpr int MaxNumGlyphs = 5;

// Images of one size in slots that are reused once freed.
class TGlyphList {
public:
    TGlyphList(int width, int height) : width_(width), height_(height) {}
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Takes the first free slot; pixels of `mask` (an RGB value) see through.
    int AddMasked(const QImage& image, ui::TColor mask);
    void Delete(int index);
    int Count() const { return count_; }
    // The image of a used slot; a null image otherwise.
    QImage Image(int index) const;

private:
    int width_, height_;
    std::vector<QImage> images_;
    std::vector<bool> used_;
    int count_ = 0;
};

// The image lists of every glyph, one per image size.
class TGlyphCache {
public:
    // The newest list of that size, or a new one.
    TGlyphList* GetList(int width, int height);
    // Frees the list when it holds no image any more.
    void ReturnList(TGlyphList* list);
    bool Empty() const { return lists_.empty(); }

private:
    std::vector<std::unique_ptr<TGlyphList>> lists_;
};

// The one cache all glyphs share while any glyph has images in it.
TGlyphCache& GlyphCache();
bool GlyphCacheExists();

// Grey of a pixel for the inactive picture: the transparent colour and the
// button face stay, others become (R*77 + G*150 + B*29) >> 8 in each channel.
ui::TColor GrayedColor(ui::TColor rgb, ui::TColor transparentRgb);

class TUiButtonGlyph {
public:
    TUiButtonGlyph() = default;
    ~TUiButtonGlyph();
    TUiButtonGlyph(const TUiButtonGlyph&) = delete;
    TUiButtonGlyph& operator=(const TUiButtonGlyph&) = delete;

    const QImage& Glyph() const { return glyph_; }
    // Drops the built images; the see-through colour becomes the bottom-left
    // pixel's and a strip of square cells sets the image count.
    void SetGlyph(const QImage& glyph);
    int NumGlyphs() const { return numGlyphs_; }
    // 1..5; larger counts become 5, smaller ones are ignored.
    void SetNumGlyphs(int value);
    ui::TColor TransparentColor() const { return transparentColor_; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    ui::TAlignment Alignment() const { return alignment_; }
    void SetAlignment(ui::TAlignment value);

    // The image-list slot of a state's picture, built on first need; -1 for
    // an empty glyph.
    int StateImageIndex(TButtonState state);
    void ClearStateImages();
    // The state's picture, or a null image.
    QImage StateImage(TButtonState state);

    // Draws glyph, caption and mark on the face; returns the caption's
    // rectangle.
    ui::TRect Draw(ui::TCanvas& canvas, const ui::TRect& client, const std::string& caption, TButtonLayout layout,
                   int margin, int spacing, bool dropDownMark, TButtonState state, unsigned textFlags);

    std::function<void()> OnChange;

private:
    void Changed();
    QImage BuildStateImage(TButtonState state, int cellWidth, int cellHeight);

    QImage glyph_;
    TGlyphList* list_ = nullptr;
    int indexes_[MaxNumGlyphs] = {-1, -1, -1, -1, -1};
    ui::TColor transparentColor_ = ui::clFuchsia;
    int numGlyphs_ = 1;
    bool wordWrap_ = false;
    ui::TAlignment alignment_ = ui::TAlignment::taCenter;
};

// Where layout puts the glyph and the caption on a face.
struct TGlyphPlacement {
    ui::TPoint glyph;
    ui::TRect text;
    friend bool operator==(const TGlyphPlacement&, const TGlyphPlacement&) = default;
};

// Room left for the caption beside or below the glyph, never negative.
ui::TPoint AvailableTextSize(ui::TPoint client, ui::TPoint glyph, TButtonLayout layout, int margin, int spacing,
                             bool dropDownMark);
// Each line shortened with "..." to the width unless wrapped; at most 255
// bytes; trailing line breaks and blanks removed.
std::string FitButtonCaption(ui::TCanvas& canvas, const std::string& caption, int width, bool wordWrap);
// Glyph and text of the given sizes placed on the client rectangle; the text
// size is the measured one, before the drop-down mark's room is added.
TGlyphPlacement PlaceGlyphAndText(const ui::TRect& client, ui::TPoint glyph, ui::TPoint text, TButtonLayout layout,
                                  int margin, int spacing, bool dropDownMark);
// The point the drop-down triangle hangs from.
ui::TPoint DropDownMarkAnchor(const ui::TRect& client, const TGlyphPlacement& place, ui::TPoint glyph,
                              TButtonLayout layout, bool glyphDrawn, bool hasCaption);
// A downward triangle of rows 7, 5, 3 and 1 pixels wide, its top row one
// pixel above the anchor.
void DrawDropDownMark(ui::TCanvas& canvas, ui::TPoint anchor, TButtonState state);

}  // namespace orrisel::controls
