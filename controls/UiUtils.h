#pragma once
// Drawing, text-fitting, command-line and small routines the controls share.
#include <QImage>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/ui/Bitmap.h"

namespace orrisel::controls {

[[noreturn]] void RaiseResourceNotFound(const std::string& name);
[[noreturn]] void RaiseResourceNotFound(int id);
// A new bitmap of the program's picture resource of that name.
std::unique_ptr<ui::TBitmap> LoadModuleBitmap(const std::string& name);
// A picture shared by all controls of one kind: loaded on first use, kept
// until the program ends.
const QImage& SharedResourceImage(const std::string& name);

// Cell `index` of an image strip of columns x rows cells (each below 1
// counts as 1, an index below 0 as 0) into `dest`, which takes the cell size.
void CopyBitmapCell(const QImage& source, ui::TBitmap& dest, int columns, int rows, int index);
// Draws `source` part of `bitmap` into `dest` leaving out pixels of the
// transparent colour: clNone copies everything, clDefault takes the
// bottom-left pixel's colour. An empty rectangle means the bitmap's own size.
void DrawBitmapRectTransparent(ui::TCanvas& canvas, const QImage& bitmap, ui::TColor transparent,
                               ui::TRect source, ui::TRect dest);
void DrawBitmapTransparent(ui::TCanvas& canvas, int x, int y, const QImage& bitmap, ui::TColor transparent);
// The pixels of `outline` colour on `back`: in the highlight colour one pixel
// down and right (when asked), then in the shadow colour in place.
QImage CreateEmbossedBitmap(const QImage& source, ui::TColor outline, ui::TColor back, bool drawHighlight,
                            ui::TColor shadow, ui::TColor highlight);
QImage CreateDisabledBitmap(const QImage& source, ui::TColor outline);
// The opaque silhouette of an image-list image: in the highlight colour one
// pixel down and right (when asked), then in the shadow colour at (x, y).
void DrawImageListDisabled(const QImage& image, ui::TCanvas& canvas, int x, int y, bool drawHighlight,
                           ui::TColor shadow, ui::TColor highlight);
// What lies under a see-through control: its parent's own painting and the
// siblings stacked below it, into `dest` at the control's origin.
void CopyParentImage(QWidget* control, ui::TCanvas& dest);

void DefaultBeep();
// The Qt horizontal alignment of a text alignment.
Qt::Alignment QtHorizontalAlignment(ui::TAlignment alignment);
// The widget's font as the canvas takes it, in the given colour.
ui::TFont ControlFont(const QWidget* widget, ui::TColor color);
inline int RectWidth(const ui::TRect& r) { return r.Right - r.Left; }
inline int RectHeight(const ui::TRect& r) { return r.Bottom - r.Top; }
ui::TColor PaletteRGBColor(ui::TColor color);
inline const std::string& ResText(const std::string& text) { return text; }
bool IsActiveWindowInThread();

// The longest start of the text followed by "..." that fits, cutting only
// between characters; the text itself when it fits.
std::string ShortenTextToWidth(const std::string& text, ui::TCanvas& canvas, int maxWidth);

int CountCommandTokens(const std::string& commandLine);
std::string GetCommandToken(const std::string& commandLine, int index);
// Token 0 is the file name; the others, joined by blanks, the parameters
// (a token holding a blank is quoted again).
void SplitCommandLine(const std::string& commandLine, std::string& fileName, std::string& parameters);

enum class TVertAlignment { vaTop = 0, vaCenter = 1, vaBottom = 2 };

void WriteCellText(ui::TCanvas& canvas, const ui::TRect& rect, int dx, int dy, const std::string& text,
                   ui::TAlignment alignment, bool wordWrap, bool rightToLeft);
void DrawGridCellTextEx(ui::TCanvas& canvas, const std::string& text, const ui::TRect& rect, ui::TAlignment alignment,
                        TVertAlignment vertical, bool wordWrap, bool rightToLeft);
// Word wrap exactly when the text is centred.
void DrawGridCellTextWrapped(ui::TCanvas& canvas, const std::string& text, const ui::TRect& rect,
                             ui::TAlignment alignment, TVertAlignment vertical, bool rightToLeft);
void DrawGridCellTextLtr(ui::TCanvas& canvas, const std::string& text, const ui::TRect& rect,
                         ui::TAlignment alignment, TVertAlignment vertical, bool wordWrap);
void DrawGridCellText(ui::TCanvas& canvas, const std::string& text, const ui::TRect& rect, ui::TAlignment alignment,
                      TVertAlignment vertical);

}  // namespace orrisel::controls
