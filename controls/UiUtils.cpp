/*
 * Shared helpers that load and cut resource pictures, draw bitmaps with a colour keyed out or as
 * disabled silhouettes, copy what lies behind a control, shorten text to a width, split command
 * lines into quoted tokens and draw grid-cell text. Every function is independent of the others
 * except the chains it shows: the grid-cell variants all reduce to DrawGridCellTextEx and then
 * WriteCellText. The token routines all parse through one helper, so counting, indexing and
 * splitting agree on the same tokens.
 */
#include "controls/UiUtils.h"

#include <QApplication>
#include <QPainter>
#include <map>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Resources.h"

namespace orrisel::controls {

using ui::TCanvas;
using ui::TColor;
using ui::TRect;

void RaiseResourceNotFound(const std::string& name) { throw ui::EResNotFound::ForName(name); }
void RaiseResourceNotFound(int id) { throw ui::EResNotFound::ForId(id); }

std::unique_ptr<ui::TBitmap> LoadModuleBitmap(const std::string& name) {
    return std::make_unique<ui::TBitmap>(ui::LoadResourceImage(name));
}

const QImage& SharedResourceImage(const std::string& name) {
    // A std::map never moves its nodes, so the returned reference stays valid as later names are
    // added; each name is loaded at most once.
    static std::map<std::string, QImage> loaded;
    auto found = loaded.find(name);
    if (found == loaded.end()) found = loaded.emplace(name, ui::LoadResourceImage(name)).first;
    return found->second;
}

void CopyBitmapCell(const QImage& source, ui::TBitmap& dest, int columns, int rows, int index) {
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    index = std::max(index, 0);
    // Integer division drops any leftover pixels. A 64x16 strip with columns 4, rows 1 and index 2
    // gives 16x16 cells, and index 2 is taken at x 32, y 0.
    int cellWidth = source.width() / columns, cellHeight = source.height() / rows;
    int x = (index % columns) * cellWidth, y = (index / columns) * cellHeight;
    dest.Assign(source.copy(x, y, cellWidth, cellHeight));
}

void DrawBitmapRectTransparent(TCanvas& canvas, const QImage& bitmap, TColor transparent, TRect source, TRect dest) {
    if (bitmap.isNull()) return;
    // A zero or negative size is replaced by the bitmap's full size from the same corner.
    if (dest.Width() < 1) dest.Right = dest.Left + bitmap.width();
    if (dest.Height() < 1) dest.Bottom = dest.Top + bitmap.height();
    if (source.Width() < 1 || source.Height() < 1) source = {0, 0, bitmap.width(), bitmap.height()};
    // Without a transparent colour the part is copied unscaled, with no keying pass.
    if (transparent == ui::clNone) return canvas.CopyRect(dest, bitmap, source);
    QImage part = bitmap.copy(source.ToQRect()).convertToFormat(QImage::Format_ARGB32);
    QRgb key;
    // Monochrome images always key out white, whatever colour was asked for. clDefault samples the
    // bottom-left pixel of the whole bitmap, not of the source part.
    if (bitmap.format() == QImage::Format_Mono || bitmap.format() == QImage::Format_MonoLSB) key = qRgb(255, 255, 255);
    else if (transparent == ui::clDefault) key = bitmap.pixel(0, bitmap.height() - 1);
    else key = ui::ToQColor(transparent).rgb();
    // Only the RGB bits are compared, so a key pixel matches whatever its alpha. A match is set to
    // fully transparent black before the part is stretched into dest.
    for (int y = 0; y < part.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(part.scanLine(y));
        for (int x = 0; x < part.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) line[x] = 0;
    }
    canvas.StretchDraw(dest, part);
}

void DrawBitmapTransparent(TCanvas& canvas, int x, int y, const QImage& bitmap, TColor transparent) {
    DrawBitmapRectTransparent(canvas, bitmap, transparent, {}, ui::Bounds(x, y, bitmap.width(), bitmap.height()));
}

QImage CreateEmbossedBitmap(const QImage& source, TColor outline, TColor back, bool drawHighlight, TColor shadow,
                            TColor highlight) {
    // Both passes read from the unchanged converted source and write into result, so the shifted
    // highlight never feeds the shadow pass.
    QImage colour = source.convertToFormat(QImage::Format_RGB32);
    QImage result(colour.size(), QImage::Format_RGB32);
    result.fill(ui::ToQColor(back));
    QRgb key = ui::ToQColor(outline).rgb() & 0xFFFFFF;
    auto paint = [&](int dx, int dy, TColor color) {
        QRgb ink = ui::ToQColor(color).rgb();
        for (int y = 0; y < colour.height(); ++y)
            for (int x = 0; x < colour.width(); ++x)
                if ((colour.pixel(x, y) & 0xFFFFFF) == key && result.rect().contains(x + dx, y + dy))
                    result.setPixel(x + dx, y + dy, ink);
    };
    // Highlight is drawn first so the shadow, in place, covers it wherever the two overlap; only
    // the lower-right edge of the highlight stays visible.
    if (drawHighlight) paint(1, 1, highlight);
    paint(0, 0, shadow);
    return result;
}

QImage CreateDisabledBitmap(const QImage& source, TColor outline) {
    return CreateEmbossedBitmap(source, outline, ui::clBtnFace, true, ui::clBtnShadow, ui::clBtnHighlight);
}

void DrawImageListDisabled(const QImage& image, TCanvas& canvas, int x, int y, bool drawHighlight, TColor shadow,
                           TColor highlight) {
    QImage shape = image.convertToFormat(QImage::Format_ARGB32);
    auto silhouette = [&](TColor color) {
        QImage ink = shape;
        QRgb rgb = ui::ToQColor(color).rgb();
        for (int row = 0; row < ink.height(); ++row) {
            QRgb* line = reinterpret_cast<QRgb*>(ink.scanLine(row));
            // Any pixel with some alpha becomes the solid colour; fully transparent pixels stay
            // transparent.
            for (int col = 0; col < ink.width(); ++col) line[col] = qAlpha(line[col]) ? rgb : 0;
        }
        return ink;
    };
    if (drawHighlight) canvas.Draw(x + 1, y + 1, silhouette(highlight));
    canvas.Draw(x, y, silhouette(shadow));
}

void CopyParentImage(QWidget* control, TCanvas& dest) {
    if (!control || !control->parentWidget()) return;
    QWidget* parent = control->parentWidget();
    QPainter& painter = dest.Painter();
    // The parent's region under the control, in parent coordinates, lands at the canvas origin, so
    // dest is in the control's own coordinates.
    parent->render(&painter, QPoint(0, 0), QRegion(control->geometry()), QWidget::DrawWindowBackground);
    for (QObject* child : parent->children()) {  // bottom of the stack first
        if (child == control) break;
        auto* sibling = qobject_cast<QWidget*>(child);
        if (!sibling || !sibling->isVisibleTo(parent) || !sibling->geometry().intersects(control->geometry())) continue;
        // Each sibling is offset by its position relative to the control, so only the overlapping
        // part falls inside dest.
        sibling->render(&painter, sibling->pos() - control->pos(), QRegion(),
                        QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
}

void DefaultBeep() { ui::Application().Messages().Beep(); }

Qt::Alignment QtHorizontalAlignment(ui::TAlignment alignment) {
    if (alignment == ui::TAlignment::taRightJustify) return Qt::AlignRight;
    // Any alignment other than right or centre maps to left.
    return alignment == ui::TAlignment::taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
}

ui::TFont ControlFont(const QWidget* widget, TColor color) {
    ui::TFont font;
    // The canvas keeps its own font name when the family is empty or cannot be converted. A font
    // sized in pixels reports a point size of -1 and so keeps the canvas's size.
    if (auto name = ui::TryFromQString(widget->font().family()); name && !name->empty()) font.SetName(*name);
    if (widget->font().pointSize() > 0) font.SetSize(widget->font().pointSize());
    font.SetColor(color);
    return font;
}

TColor PaletteRGBColor(TColor color) { return ui::ColorToRGB(color) | 0x02000000; }

bool IsActiveWindowInThread() { return QApplication::activeWindow() != nullptr; }

namespace {

// The longest start of `text` of at most `bytes` bytes that ends between
// characters: a double-byte character is never cut in two.
size_t CharBoundary(const std::string& text, size_t bytes) {
    size_t i = 0;
    while (i < bytes) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A byte from 0x81 to 0xFE counts as the lead of a two-byte character, unless it is the
        // text's last byte.
        size_t step = (c >= 0x81 && c <= 0xFE && i + 1 < text.size()) ? 2 : 1;
        // A two-byte character that would cross the limit is left out whole, so the result may be
        // one byte shorter than asked.
        if (i + step > bytes) break;
        i += step;
    }
    return i;
}

// Every control byte from 1 to 32 counts as a blank, not only the space.
bool IsBlank(unsigned char c) { return c >= 1 && c <= 32; }

std::vector<std::string> CommandTokens(const std::string& line) {
    std::vector<std::string> tokens;
    // Parsing stops at the first NUL byte, as if the line ended there.
    size_t n = line.find('\0') == std::string::npos ? line.size() : line.find('\0');
    size_t i = 0;
    while (true) {
        // An empty quoted pair "" between tokens is skipped and yields no token.
        while (i < n && (IsBlank(line[i]) || (line[i] == '"' && i + 1 < n && line[i + 1] == '"')))
            i += IsBlank(line[i]) ? 1 : 2;
        if (i >= n) break;
        std::string token;
        // Quote marks toggle quoting and are dropped; blanks inside quotes stay in the token. For
        // example, a "b c" "" gives two tokens, a and b c.
        for (bool quoted = false; i < n && (quoted || !IsBlank(line[i])); ++i) {
            if (line[i] == '"') quoted = !quoted;
            else token += line[i];
        }
        tokens.push_back(token);
    }
    return tokens;
}

}  // namespace

std::string ShortenTextToWidth(const std::string& text, TCanvas& canvas, int maxWidth) {
    std::string result = text;
    const int length = static_cast<int>(text.size());
    // Each pass cuts one byte more and appends "...". For text of length 6 the first cut keeps 4
    // bytes, the next 3, and so on. The loop ends as soon as it fits, or once only "..." is left
    // even if that is still too wide.
    for (int counter = 1; counter <= length && canvas.TextWidth(result) > maxWidth;) {
        ++counter;
        size_t keep = static_cast<size_t>(std::max(0, length - counter));
        result = text.substr(0, CharBoundary(text, keep)) + "...";
    }
    return result;
}

int CountCommandTokens(const std::string& commandLine) { return static_cast<int>(CommandTokens(commandLine).size()); }

std::string GetCommandToken(const std::string& commandLine, int index) {
    auto tokens = CommandTokens(commandLine);
    // An out-of-range index, negative included, gives an empty string.
    return index >= 0 && index < static_cast<int>(tokens.size()) ? tokens[index] : std::string();
}

void SplitCommandLine(const std::string& commandLine, std::string& fileName, std::string& parameters) {
    fileName.clear();
    parameters.clear();
    auto tokens = CommandTokens(commandLine);
    if (tokens.empty()) return;
    fileName = tokens[0];
    for (size_t i = 1; i < tokens.size(); ++i) {
        if (i > 1) parameters += ' ';
        // Only a space triggers quoting again; a token holding just a tab is written bare.
        parameters += tokens[i].find(' ') == std::string::npos ? tokens[i] : "\"" + tokens[i] + "\"";
    }
}

void WriteCellText(TCanvas& canvas, const TRect& rect, int dx, int dy, const std::string& text,
                   ui::TAlignment alignment, bool wordWrap, bool rightToLeft) {
    // Single-line text without a carriage return is drawn straight onto the canvas and clipped to
    // rect.
    if (!wordWrap && text.find('\r') == std::string::npos) {
        int x = rect.Left + dx;
        // Right alignment ignores dx and keeps a fixed 3-pixel margin from the right edge.
        if (alignment == ui::TAlignment::taRightJustify) x = rect.Right - canvas.TextWidth(text) - 3;
        else if (alignment == ui::TAlignment::taCenter)
            x = rect.Left + ((rect.Right - rect.Left) >> 1) - (canvas.TextWidth(text) >> 1);
        return canvas.TextRect(rect, x, rect.Top + dy, text);
    }
    // Wrapped text is laid out on one shared bitmap that only ever grows.
    static ui::TBitmap shared;
    // The shared bitmap is only ever grown, so its top-left rect-sized area is the only part
    // filled, drawn and copied on each call.
    shared.GrowTo(rect.Width(), rect.Height());
    TCanvas& work = shared.Canvas();
    work.Font() = canvas.Font();
    // The work area is filled with the target's brush colour so the copied block matches the
    // cell's background.
    work.Brush() = {canvas.Brush().Color, ui::TBrushStyle::Solid};
    work.FillRect({0, 0, rect.Width(), rect.Height()});
    work.SetTransparentText(true);
    unsigned flags = ui::DT_EXPANDTABS | ui::DT_NOPREFIX | (wordWrap ? ui::DT_WORDBREAK : 0u) |
                     (rightToLeft ? ui::DT_RTLREADING : 0u) |
                     (alignment == ui::TAlignment::taRightJustify ? ui::DT_RIGHT
                      : alignment == ui::TAlignment::taCenter     ? ui::DT_CENTER
                                                                  : ui::DT_LEFT);
    // The layout rectangle starts at the dx, dy offsets and stops one pixel short of the cell's
    // right and bottom.
    TRect textRect{dx, dy, rect.Width() - 1, rect.Height() - 1};
    work.DrawText(text, textRect, flags);
    canvas.CopyRect(rect, shared.Image(), {0, 0, rect.Width(), rect.Height()});
}

void DrawGridCellTextEx(TCanvas& canvas, const std::string& text, const TRect& rect, ui::TAlignment alignment,
                        TVertAlignment vertical, bool wordWrap, bool rightToLeft) {
    int lineHeight = canvas.TextHeight("W");
    int dy = 2;
    // Top alignment uses a 2-pixel offset. With a 20-pixel cell and 14-pixel lines, centre gives 3
    // and bottom gives 6. Centre is never below 1 and bottom never below 2, even when the line is
    // taller than the cell.
    if (vertical == TVertAlignment::vaCenter) dy = std::max(1, (rect.Height() - lineHeight) / 2);
    else if (vertical == TVertAlignment::vaBottom) dy = std::max(2, rect.Height() - lineHeight);
    WriteCellText(canvas, rect, 2, dy, text, alignment, wordWrap, rightToLeft);
}

void DrawGridCellTextWrapped(TCanvas& canvas, const std::string& text, const TRect& rect, ui::TAlignment alignment,
                             TVertAlignment vertical, bool rightToLeft) {
    // Word wrap is switched on exactly when the text is centred.
    DrawGridCellTextEx(canvas, text, rect, alignment, vertical, alignment == ui::TAlignment::taCenter, rightToLeft);
}

void DrawGridCellTextLtr(TCanvas& canvas, const std::string& text, const TRect& rect, ui::TAlignment alignment,
                         TVertAlignment vertical, bool wordWrap) {
    DrawGridCellTextEx(canvas, text, rect, alignment, vertical, wordWrap, false);
}

void DrawGridCellText(TCanvas& canvas, const std::string& text, const TRect& rect, ui::TAlignment alignment,
                      TVertAlignment vertical) {
    // Always left-to-right, with word wrap exactly when the text is centred.
    DrawGridCellTextLtr(canvas, text, rect, alignment, vertical, alignment == ui::TAlignment::taCenter);
}

}  // namespace orrisel::controls
