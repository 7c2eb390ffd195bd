/*
 * Checks the application's pictures. Every listed name loads, in its own spelling and in lower
 * case, at its expected square size. Glyphs carry an opaque key colour in the bottom-left pixel,
 * while the other pictures are transparent there. All of them are drawn onto one sheet, which is
 * saved with the other shots.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>
#include <cctype>
#include <string>

#include "controls/Shots.h"
#include "platform/ui/Resources.h"

namespace orrisel::app {
namespace {

// Every picture the ledger's windows load, with the size its place expects:
// 32 for the outlook bar's icons, 24 for tool-button glyphs.
struct Picture {
    const char* name;
    int size;
};
// LOGO is the only 48-pixel picture, so the corner check treats it like the 32-pixel icons.
constexpr Picture Pictures[] = {
    {"LOGO", 48},          {"OPEN", 24},          {"OL_INCOME", 32},    {"OL_OUTCOME", 32},
    {"OL_EDIT", 32},       {"OL_DELETE", 32},     {"OL_DETAIL", 32},    {"OL_PRINT", 32},
    {"OL_TEXTSAVE", 32},   {"OL_MONTHCHART", 32}, {"OL_YEARCHART", 32}, {"OL_BUDGET", 32},
    {"OL_PERIOD", 32},     {"OL_RECEIPT", 32},    {"OL_TESSLY", 32},    {"TB_CALC", 24},
    {"TB_ITEMS", 24},      {"TB_ABOUT", 24},      {"TB_CONFIG", 24},    {"TB_EXIT", 24},
    {"TB_HELP", 24},       {"TB_MEMBERS", 24},    {"TB_QUENBY", 24},    {"TB_BUDGET", 24},
    {"TB_TESSLY", 24},     {"TB_WEEKMEMO", 24},   {"TB_MONTHMEMO", 24}, {"TB_YEARMEMO", 24},
};

std::string Lower(std::string name) {
    // Cast to unsigned char, because std::tolower on a negative char is undefined.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

TEST(AppResources, EveryPictureLoadsByNameInAnyCaseAtItsSize) {
    for (const Picture& p : Pictures) {
        for (const std::string& name : {std::string(p.name), Lower(p.name)}) {
            // ASSERT ends the test at the first missing name, before LoadResourceImage could
            // throw.
            ASSERT_TRUE(ui::HasResource(name)) << name;
            const QImage image = ui::LoadResourceImage(name);
            EXPECT_EQ(image.size(), QSize(p.size, p.size)) << name;
        }
    }
    // The controls' pictures are found beside them.
    EXPECT_TRUE(ui::HasResource("OB_UP"));
    // An unknown name throws instead of returning an empty image.
    EXPECT_THROW(ui::LoadResourceImage("OL_NOTHING"), ui::EResNotFound);
}

TEST(AppResources, IconsSeeThroughAndGlyphsCarryTheColourTheButtonLeavesOut) {
    for (const Picture& p : Pictures) {
        const QImage image = ui::LoadResourceImage(p.name).convertToFormat(QImage::Format_ARGB32);
        // The bottom-left pixel is (0, height - 1).
        const QColor corner = image.pixelColor(0, image.height() - 1);
        if (p.size == 24) {
            // A speed button leaves out the colour of the bottom-left pixel:
            // an opaque key no drawing uses for itself.
            EXPECT_EQ(corner, QColor(255, 0, 255)) << p.name;
        } else {
            EXPECT_EQ(corner.alpha(), 0) << p.name << " would hide the outlook bar behind it";
        }
    }
}

TEST(AppResources, LeavesAPictureOfThemAll) {
    constexpr int cell = 56, columns = 7;
    // Rounded up, so a partly filled last row still gets space: 28 pictures in 7 columns make 4
    // rows.
    const int rows = (std::size(Pictures) + columns - 1) / columns;
    QImage sheet(columns * cell, rows * cell, QImage::Format_ARGB32);
    sheet.fill(QColor(128, 128, 128));  // the outlook bar's colour
    QPainter painter(&sheet);
    for (size_t i = 0; i < std::size(Pictures); ++i) {
        const QImage image = ui::LoadResourceImage(Pictures[i].name);
        // Centred in its 56-pixel cell: a 32-pixel icon is offset by 12.
        painter.drawImage(int(i % columns) * cell + (cell - image.width()) / 2,
                          int(i / columns) * cell + (cell - image.height()) / 2, image);
    }
    // The painter is ended before saving so that all drawing is finished.
    painter.end();
    QDir().mkpath(QStringLiteral(ORRISEL_SHOTS_DIR));
    EXPECT_TRUE(sheet.save(QStringLiteral(ORRISEL_SHOTS_DIR "/app-resources.png")));
}

}  // namespace
}  // namespace orrisel::app
