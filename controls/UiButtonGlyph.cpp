/*
 * Caches per-state pictures of a button glyph and lays out and paints glyph, caption and drop-down
 * mark on a button face. TUiButtonGlyph cuts its strip into square-height cells and builds a
 * state's picture on first request. Each picture goes into a TGlyphList from the shared
 * TGlyphCache, which keeps one list per cell size. ClearStateImages frees the slots whenever the
 * glyph or its count changes, a list leaves the cache once empty, and a destroyed glyph drops the
 * cache once no list remains. Draw calls StateImage, AvailableTextSize, FitButtonCaption, a
 * measuring DrawText, PlaceGlyphAndText and then the painting helpers, in that order.
 */
#include "controls/UiButtonGlyph.h"

#include <QPainter>
#include <algorithm>

#include "controls/UiUtils.h"

namespace orrisel::controls {

using ui::TCanvas;
using ui::TColor;
using ui::TPoint;
using ui::TRect;

namespace {

// GUI thread only, like every control.
std::unique_ptr<TGlyphCache>& SharedCache() {
    static std::unique_ptr<TGlyphCache> cache;
    return cache;
}

// Pixel room kept for the drop-down mark: 9 when it follows the caption, 6 when it sits beside the
// glyph. The byte cap applies to captions.
constexpr int MarkTextRoom = 9, MarkGlyphRoom = 6, MaxCaptionBytes = 255;

// Left and right layouts put glyph and text side by side along X; top and bottom stack them along
// Y.
bool Horizontal(TButtonLayout layout) {
    return layout == TButtonLayout::blGlyphLeft || layout == TButtonLayout::blGlyphRight;
}

// Cuts at most `bytes` bytes without splitting a double-byte character.
std::string CutBytes(const std::string& text, size_t bytes) {
    // A byte of 0x81 or above with a byte after it counts as a two-byte unit. Example: 254 single
    // bytes followed by such a pair and a cap of 255 gives a step of 2 at i = 254; 256 exceeds
    // 255, so 254 bytes are kept and the pair is never split.
    size_t i = 0;
    while (i < text.size()) {
        size_t step = static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size() ? 2 : 1;
        if (i + step > bytes) break;
        i += step;
    }
    return text.substr(0, i);
}

// Cells start on the button-face colour so see-through parts of a copied cell show the face.
QImage FilledCell(int width, int height) {
    QImage cell(width, height, QImage::Format_RGB32);
    cell.fill(ui::ToQColor(ui::clBtnFace));
    return cell;
}

}  // namespace

int TGlyphList::AddMasked(const QImage& image, TColor mask) {
    // Every pixel whose RGB equals the mask becomes fully transparent (0), whatever its alpha was;
    // the comparison ignores the alpha byte.
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = ui::ToQColor(mask).rgb() & 0xFFFFFF;
    for (int y = 0; y < masked.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
    }
    // Reuses the lowest freed slot before growing. Example: with slots 0 and 2 used and 1 freed,
    // the image lands in 1; with none free it is appended at the end.
    auto freeSlot = std::find(used_.begin(), used_.end(), false);
    size_t index = static_cast<size_t>(freeSlot - used_.begin());
    if (freeSlot == used_.end()) {
        images_.emplace_back();
        used_.push_back(false);
    }
    images_[index] = masked;
    used_[index] = true;
    ++count_;
    return static_cast<int>(index);
}

void TGlyphList::Delete(int index) {
    // Invalid or already freed indexes are ignored, so a second Delete of the same slot cannot
    // lower count_ twice.
    if (index < 0 || index >= static_cast<int>(used_.size()) || !used_[index]) return;
    used_[index] = false;
    images_[index] = QImage();
    --count_;
}

QImage TGlyphList::Image(int index) const {
    return index >= 0 && index < static_cast<int>(used_.size()) && used_[index] ? images_[index] : QImage();
}

TGlyphList* TGlyphCache::GetList(int width, int height) {
    // Searches from the newest list, so the most recently added list of a size is the one shared.
    for (auto it = lists_.rbegin(); it != lists_.rend(); ++it)
        if ((*it)->Width() == width && (*it)->Height() == height) return it->get();
    lists_.push_back(std::make_unique<TGlyphList>(width, height));
    return lists_.back().get();
}

void TGlyphCache::ReturnList(TGlyphList* list) {
    // A list still holding images stays. Once removed, its pointer dangles, so the caller has to
    // drop its copy, as ClearStateImages does.
    if (!list || list->Count() != 0) return;
    std::erase_if(lists_, [list](const auto& owned) { return owned.get() == list; });
}

TGlyphCache& GlyphCache() {
    // Created lazily on first use and reset by ~TUiButtonGlyph when empty, so the cache lives only
    // while some glyph has a list in it.
    if (!SharedCache()) SharedCache() = std::make_unique<TGlyphCache>();
    return *SharedCache();
}

bool GlyphCacheExists() { return SharedCache() != nullptr; }

TColor GrayedColor(TColor rgb, TColor transparentRgb) {
    if (rgb == transparentRgb || rgb == ui::ColorToRGB(ui::clBtnFace)) return rgb;
    // TColor keeps red in the low byte. Example: pure red 0x0000FF gives (255*77) >> 8 = 76, so
    // the grey is 0x4C4C4C.
    int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    int grey = (r * 77 + g * 150 + b * 29) >> 8;
    return grey | grey << 8 | grey << 16;
}

TUiButtonGlyph::~TUiButtonGlyph() {
    ClearStateImages();
    // Checks existence first so destroying a glyph never creates a cache just to test it.
    if (GlyphCacheExists() && GlyphCache().Empty()) SharedCache().reset();
}

void TUiButtonGlyph::Changed() {
    if (OnChange) OnChange();
}

void TUiButtonGlyph::SetGlyph(const QImage& glyph) {
    ClearStateImages();
    // RGB32 drops any alpha, so only the bottom-left colour decides what is see-through.
    glyph_ = glyph.convertToFormat(QImage::Format_RGB32);
    if (glyph_.width() > 0 && glyph_.height() > 0) {
        transparentColor_ = ui::FromQColor(glyph_.pixelColor(0, glyph_.height() - 1)) & 0xFFFFFF;
        // A width that is a whole multiple of the height means a strip of square cells. Example:
        // 64x16 gives 4 pictures, while 112x16 gives 7, which is above the maximum and falls back
        // to 1. A non-multiple width leaves numGlyphs_ as it was.
        if (glyph_.width() % glyph_.height() == 0) {
            int count = glyph_.width() / glyph_.height();
            numGlyphs_ = count > MaxNumGlyphs ? 1 : count;
        }
    }
    Changed();
}

void TUiButtonGlyph::SetNumGlyphs(int value) {
    if (value < 1) return;
    value = std::min(value, MaxNumGlyphs);
    if (value == numGlyphs_) return;
    // The cell width depends on the count, so pictures built for the old count must go.
    ClearStateImages();
    numGlyphs_ = value;
    Changed();
}

void TUiButtonGlyph::SetWordWrap(bool value) {
    if (value == wordWrap_) return;
    wordWrap_ = value;
    Changed();
}

void TUiButtonGlyph::SetAlignment(ui::TAlignment value) {
    if (value == alignment_) return;
    alignment_ = value;
    Changed();
}

void TUiButtonGlyph::ClearStateImages() {
    for (int& index : indexes_) {
        // Frees each built slot and marks it unbuilt with -1 before handing the list back, so
        // ReturnList sees the true count.
        if (index >= 0 && list_) list_->Delete(index);
        index = -1;
    }
    if (list_ && GlyphCacheExists()) GlyphCache().ReturnList(list_);
    list_ = nullptr;
}

QImage TUiButtonGlyph::BuildStateImage(TButtonState state, int cellWidth, int cellHeight) {
    auto cell = [&](int index) {
        QImage image = FilledCell(cellWidth, cellHeight);
        // Copies cell index from the strip: x offset index * cellWidth, full strip height.
        QPainter(&image).drawImage(0, 0, glyph_, index * cellWidth, 0, cellWidth, cellHeight);
        return image;
    };
    // A state whose picture the strip lacks falls back to the up picture in cell 0. Example:
    // disabled on a three-cell strip uses cell 1, inactive on it uses cell 0.
    int source = static_cast<int>(state) < numGlyphs_ ? static_cast<int>(state) : 0;
    if (state == TButtonState::bsInactive) {
        // Only a five-cell strip has its own inactive picture; otherwise cell 0 is greyed pixel by
        // pixel, keeping the transparent and face colours.
        if (numGlyphs_ == MaxNumGlyphs) return cell(4);
        QImage image = cell(0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, ui::ToQColor(GrayedColor(ui::FromQColor(image.pixelColor(x, y)),
                                                                   transparentColor_)));
        return image;
    }
    return cell(source);
}

int TUiButtonGlyph::StateImageIndex(TButtonState state) {
    // Strips with fewer than three cells have no down picture, so the down state shares the up
    // state's slot and cached index.
    if (state == TButtonState::bsDown && numGlyphs_ < 3) state = TButtonState::bsUp;
    int& index = indexes_[static_cast<int>(state)];
    if (index != -1) return index;
    if (glyph_.width() == 0 || glyph_.height() == 0) return -1;
    // Example: a 64x16 strip with 4 pictures gives 16x16 cells. A count larger than the width,
    // such as 3 pixels for 4 pictures, gives width 0, and no picture is built.
    const int cellWidth = glyph_.width() / numGlyphs_, cellHeight = glyph_.height();
    if (cellWidth == 0) return -1;
    if (!list_) list_ = GlyphCache().GetList(cellWidth, cellHeight);
    // A one-cell strip has no disabled cell, so CreateDisabledBitmap derives it from the whole
    // strip. The button-face colour becomes see-through there instead of the glyph's own
    // transparent colour.
    if (state == TButtonState::bsDisabled && numGlyphs_ == 1)
        index = list_->AddMasked(CreateDisabledBitmap(glyph_, ui::clBlack), ui::ColorToRGB(ui::clBtnFace));
    else
        index = list_->AddMasked(BuildStateImage(state, cellWidth, cellHeight), transparentColor_);
    return index;
}

QImage TUiButtonGlyph::StateImage(TButtonState state) {
    int index = StateImageIndex(state);
    // Builds the picture on first call through StateImageIndex, then reads it from the shared
    // list.
    return index >= 0 && list_ ? list_->Image(index) : QImage();
}

TPoint AvailableTextSize(TPoint client, TPoint glyph, TButtonLayout layout, int margin, int spacing,
                         bool dropDownMark) {
    // A margin or spacing of -1 means automatic and takes no room here. Example: client 100x30,
    // glyph 16x16, margin -1, spacing 4, mark shown, left layout: X = 100 - 16 - 0 - 4 - 9 = 71, Y
    // stays 30.
    auto less = [&](int size) { return size - (margin != -1 ? margin : 0) - (spacing != -1 ? spacing : 0); };
    TPoint room = client;
    if (Horizontal(layout)) room.X = less(client.X - glyph.X) - (dropDownMark ? MarkTextRoom : 0);
    else room.Y = less(client.Y - glyph.Y);
    return {std::max(0, room.X), std::max(0, room.Y)};
}

std::string FitButtonCaption(TCanvas& canvas, const std::string& caption, int width, bool wordWrap) {
    std::string text = CutBytes(caption, MaxCaptionBytes);
    // Wrapped captions are left to DrawText's word break, so only the byte cap applies.
    if (wordWrap) return text;
    std::string fitted;
    size_t start = 0;
    // Uses <= so an empty caption, or text ending in a newline, still yields a final empty line;
    // the trimming below removes the extra break.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // CR-LF line ends lose their CR so it is not measured as a character.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        fitted += ShortenTextToWidth(line, canvas, width) + "\n";
        start = end + 1;
    }
    while (!fitted.empty() && static_cast<unsigned char>(fitted.back()) <= ' ') fitted.pop_back();
    return fitted;
}

TGlyphPlacement PlaceGlyphAndText(const TRect& client, TPoint glyph, TPoint text, TButtonLayout layout, int margin,
                                  int spacing, bool dropDownMark) {
    const int width = client.Width(), height = client.Height();
    const bool horizontal = Horizontal(layout);
    TPoint room = text, glyphRoom = glyph;  // sizes with the mark's room
    if (dropDownMark) {
        // With no glyph, or with the glyph on the left, the mark follows the caption and widens
        // its room by 9. Otherwise the mark sits beside the glyph and widens the glyph's room by
        // 6.
        if (glyph.X == 0 || glyph.Y == 0 || layout == TButtonLayout::blGlyphLeft) room.X += MarkTextRoom;
        else if (glyph.X > 0) glyphRoom.X += MarkGlyphRoom;
    }
    TPoint glyphPos, textPos;
    // The cross axis is always centred; only the layout axis is computed below.
    if (horizontal) {
        glyphPos.Y = height / 2 - glyph.Y / 2;
        textPos.Y = height / 2 - text.Y / 2;
    } else {
        glyphPos.X = width / 2 - glyph.X / 2;
        textPos.X = width / 2 - text.X / 2;
    }
    // A missing glyph or caption leaves nothing to separate, so spacing is 0 even if it was -1.
    // The pair is then centred by the margin == -1 branch.
    if (text.X == 0 || glyph.X == 0) spacing = 0;
    const int axis = horizontal ? width : height;
    const int glyphAxis = horizontal ? glyphRoom.X : glyphRoom.Y, textAxis = horizontal ? room.X : room.Y;
    // Both automatic: equal margin and spacing. Example: width 100, glyph 16, text 40 gives margin
    // = spacing = (100 - 56) / 3 = 14, glyph at 14, text at 44. Blue-right layout puts the glyph
    // at 100 - 14 - 16 = 70 and the text at 70 - 14 - 40 = 16.
    if (margin == -1 && spacing == -1) {
        margin = (axis - (glyphAxis + textAxis)) / 3;
        spacing = margin;
    } else if (margin == -1) {
        margin = axis / 2 - (glyphAxis + spacing + textAxis) / 2;
    } else if (spacing == -1) {
        spacing = (axis - (margin + glyphAxis)) / 2 - textAxis / 2;
    }
    // Glyph first from the near edge, or from the far edge for right and bottom.
    int glyphAt = margin, textAt = margin + glyphAxis + spacing;
    if (layout == TButtonLayout::blGlyphRight || layout == TButtonLayout::blGlyphBottom) {
        glyphAt = axis - margin - glyphAxis;
        textAt = glyphAt - spacing - textAxis;
    }
    (horizontal ? glyphPos.X : glyphPos.Y) = glyphAt;
    (horizontal ? textPos.X : textPos.Y) = textAt;
    glyphPos = {glyphPos.X + client.Left, glyphPos.Y + client.Top};
    textPos = {textPos.X + client.Left, textPos.Y + client.Top};
    // The text rectangle keeps the measured size, not the widened room, so the mark's room is
    // never drawn over.
    return {glyphPos, ui::Bounds(textPos.X, textPos.Y, text.X, text.Y)};
}

TPoint DropDownMarkAnchor(const TRect& client, const TGlyphPlacement& place, TPoint glyph, TButtonLayout layout,
                          bool glyphDrawn, bool hasCaption) {
    // The mark goes right of the glyph at its vertical middle whenever a glyph is drawn and is not
    // on the left; otherwise it follows the caption.
    if (layout != TButtonLayout::blGlyphLeft && glyphDrawn)
        return {place.glyph.X + glyph.X + 1, place.glyph.Y + glyph.Y / 2};
    const int y = place.text.Top + place.text.Height() / 2;
    // With no caption the 7-pixel-wide triangle is centred on the client rectangle.
    if (!hasCaption) return {(client.Left + client.Right - 7) / 2, y};
    return {place.text.Right + 3, y};
}

void DrawDropDownMark(TCanvas& canvas, TPoint anchor, TButtonState state) {
    const ui::TBrush saved = canvas.Brush();
    auto triangle = [&](int dx, TColor color) {
        canvas.Brush() = {color, ui::TBrushStyle::Solid};
        for (int row = 0; row < 4; ++row) {
            int left = anchor.X + dx + row, top = anchor.Y + dx - 1 + row;
            canvas.FillRect({left, top, left + 7 - 2 * row, top + 1});
        }
    };
    // A disabled mark is a highlight triangle shifted one pixel right and down, covered by a
    // shadow triangle, which gives an embossed look.
    if (state == TButtonState::bsDisabled) {
        triangle(1, ui::clBtnHighlight);
        triangle(0, ui::clBtnShadow);
    } else {
        triangle(0, ui::clBtnText);
    }
    // Restores the caller's brush, which the triangles replaced.
    canvas.Brush() = saved;
}

namespace {

void DrawButtonCaption(TCanvas& canvas, const std::string& text, TRect rect, TButtonState state, unsigned flags) {
    if (text.empty()) return;
    // Saves transparency and font colour and restores both at the end, so the canvas is left as it
    // came.
    const bool transparent = canvas.TransparentText();
    const TColor color = canvas.Font().Color();
    canvas.SetTransparentText(true);
    flags |= ui::DT_VCENTER;
    // A disabled caption is drawn twice: in highlight offset by (1, 1), then in shadow at its
    // place.
    if (state == TButtonState::bsDisabled) {
        TRect shifted = rect.Offset(1, 1);
        canvas.Font().SetColor(ui::clBtnHighlight);
        canvas.DrawText(text, shifted, flags);
        canvas.Font().SetColor(ui::clBtnShadow);
    }
    canvas.DrawText(text, rect, flags);
    canvas.Font().SetColor(color);
    canvas.SetTransparentText(transparent);
}

}  // namespace

TRect TUiButtonGlyph::Draw(TCanvas& canvas, const TRect& client, const std::string& caption, TButtonLayout layout,
                           int margin, int spacing, bool dropDownMark, TButtonState state, unsigned textFlags) {
    const QImage image = StateImage(state);
    const TPoint glyph = image.isNull() ? TPoint{} : TPoint{image.width(), image.height()};
    const TPoint room = AvailableTextSize({client.Width(), client.Height()}, glyph, layout, margin, spacing,
                                          dropDownMark);
    // Word break is added both when measuring and when drawing, so both see the same line breaks.
    const unsigned wrap = wordWrap_ ? unsigned(ui::DT_WORDBREAK) : 0u;
    const std::string text = FitButtonCaption(canvas, caption, room.X, wordWrap_);
    TPoint textSize;
    if (!text.empty()) {
        // A zero-height rectangle of the room's width makes DT_CALCRECT report the wrapped height.
        TRect measure{0, 0, room.X, 0};
        canvas.DrawText(text, measure, ui::DT_CALCRECT | ui::DT_CENTER | ui::DT_VCENTER | wrap | textFlags);
        // Clamped to the room so a long or tall caption cannot push the layout past the face.
        textSize = {std::min(measure.Width(), room.X), std::min(measure.Height(), room.Y)};
    }
    const TGlyphPlacement place = PlaceGlyphAndText(client, glyph, textSize, layout, margin, spacing, dropDownMark);
    if (!image.isNull()) canvas.Draw(place.glyph.X, place.glyph.Y, image);
    DrawButtonCaption(canvas, text, place.text, state, textFlags | wrap);
    if (dropDownMark)
        DrawDropDownMark(canvas, DropDownMarkAnchor(client, place, glyph, layout, !image.isNull(), !text.empty()),
                         state);
    // Callers get the caption rectangle, for example to place a focus frame.
    return place.text;
}

}  // namespace orrisel::controls
