/*
 * Maps the face names that settings and layouts use onto three Nanum families and builds Qt fonts
 * from TFont. MapFontFamily trims the name and compares it without regard to case with each table
 * entry, so ToQFont gets a Nanum family for a known face and the name itself otherwise.
 */
#include "platform/ui/Font.h"

#include <array>
#include <utility>

#include "platform/ui/QtText.h"

namespace orrisel::ui {
namespace {

constexpr const char* Coding = "NanumGothicCoding";
constexpr const char* Gothic = "NanumGothic";
constexpr const char* Myeongjo = "NanumMyeongjo";

// Fixed-pitch faces go to the coding family; serif faces to Myeongjo.
const std::array<std::pair<const char16_t*, const char*>, 26> FontTable = {{
    {u"굴림체", Coding},     {u"돋움체", Coding},          {u"바탕체", Coding},
    {u"궁서체", Coding},     {u"GulimChe", Coding},        {u"DotumChe", Coding},
    {u"BatangChe", Coding},  {u"GungsuhChe", Coding},      {u"Courier New", Coding},
    {u"Courier", Coding},    {u"Fixedsys", Coding},        {u"Terminal", Coding},
    {u"굴림", Gothic},       {u"돋움", Gothic},            {u"새굴림", Gothic},
    {u"Gulim", Gothic},      {u"Dotum", Gothic},           {u"MS Sans Serif", Gothic},
    {u"Arial", Gothic},      {u"Tahoma", Gothic},          {u"System", Gothic},
    {u"바탕", Myeongjo},     {u"궁서", Myeongjo},          {u"Batang", Myeongjo},
    {u"Gungsuh", Myeongjo},  {u"Times New Roman", Myeongjo},
}};

}  // namespace

QString MapFontFamily(const std::string& faceName) {
    QString name = ToQString(faceName).trimmed();
    for (const auto& [face, family] : FontTable)
        if (name.compare(QString::fromUtf16(face), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(family);
    // An empty or all-space name falls back to the Gothic family.
    return name.isEmpty() ? QString::fromLatin1(Gothic) : name;
}

QFont TFont::ToQFont() const {
    QFont font(MapFontFamily(name_));
    // PixelHeight rounds to whole pixels, e.g. 9 points give (864 + 36) / 72 = 12; a size that
    // comes out at 0 or below, such as 0 points, is set as 1 pixel.
    font.setPixelSize(PixelHeight() > 0 ? PixelHeight() : 1);
    // Each style bit sets its own Qt attribute, so the styles combine freely.
    font.setBold(style_ & fsBold);
    font.setItalic(style_ & fsItalic);
    font.setUnderline(style_ & fsUnderline);
    font.setStrikeOut(style_ & fsStrikeOut);
    return font;
}

}  // namespace orrisel::ui
