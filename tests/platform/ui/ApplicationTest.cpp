/*
 * Checks the application object's services and several small UI helpers without showing any real
 * dialogs. While a testing::AnsweringServices object lives, it takes the place of the message
 * service. It records every box that is asked for and hands back queued answers, so the tests read
 * back the text, caption and flags. Other tests cover turning file-dialog filters into Qt filters,
 * finding built-in pictures, the cursor registry and mapping Korean font faces to families.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "platform/ui/Answering.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Font.h"
#include "platform/os/Cp949.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Resources.h"

namespace orrisel::ui {
namespace {

// Throws the project's Exception on user events and passes every other event to QObject, so the
// application's handling of errors raised in event handlers can be exercised.
class Throwing : public QObject {
protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw Exception("broken handler");
        return QObject::event(e);
    }
};

TEST(Application, MessageBoxesGoThroughTheInstalledService) {
    testing::AnsweringServices services;
    // Only one answer is queued: the first box gets IDNO, and the second box, with nothing left in
    // the queue, is expected to get IDOK.
    services.Messages().answers = {IDNO};
    EXPECT_EQ(Application().MessageBox("Delete?", "Ask", MB_YESNO | MB_ICONINFORMATION), IDNO);
    EXPECT_EQ(Application().MessageBox("Done", "Info", MB_ICONINFORMATION), IDOK);
    ASSERT_EQ(services.Messages().asked.size(), 2u);
    // The flags from the first call reach the service unchanged, as the combined value of MB_YESNO
    // | MB_ICONINFORMATION.
    EXPECT_EQ(services.Messages().asked[0].flags, 68u);
    EXPECT_EQ(services.Messages().asked[1].caption, "Info");
}

TEST(Application, ErrorThrownInAnEventHandlerIsShownNotFatal) {
    testing::AnsweringServices services;
    // The title set here must become the caption of the error box.
    Application().SetTitle("Orrisel");
    Throwing target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    // Delivers the posted event at once, so the exception is raised and handled before the checks
    // run; if it escaped, the test itself would end.
    QCoreApplication::sendPostedEvents(&target);
    ASSERT_EQ(services.Messages().asked.size(), 1u);
    EXPECT_EQ(services.Messages().asked[0].text, "broken handler");
    EXPECT_EQ(services.Messages().asked[0].caption, "Orrisel");
    // An error is reported with an OK button and a stop icon, not asked as a question.
    EXPECT_EQ(services.Messages().asked[0].flags, unsigned(MB_OK | MB_ICONSTOP));
}

TEST(Application, ReplacingAServiceHandsBackThePreviousOne) {
    auto first = std::make_unique<testing::AnsweringMessages>();
    testing::AnsweringMessages* raw = first.get();
    // SetMessageService hands ownership of the displaced service back to the caller; keeping it
    // lets the test put it back afterwards.
    auto previous = Application().SetMessageService(std::move(first));
    Application().Messages().Beep();
    EXPECT_EQ(raw->beeps, 1);
    // Putting the previous service back leaves later tests with the original one and returns the
    // recording service, which proves the same object went in and came out.
    auto back = Application().SetMessageService(std::move(previous));
    EXPECT_EQ(back.get(), raw);
}

TEST(Dialogs, FilterTextBecomesQtNameFilters) {
    // Each filter is made of description|pattern pairs split on '|'. Each pattern gains both its
    // lower- and upper-case form, ';'-separated patterns become space-separated, and "*.*" becomes
    // "*". Empty text, or text without any '|', gives a null QString.
    const std::pair<std::string, QString> cases[] = {
        {"Text (*.TXT)|*.TXT|All (*.*)|*.*", QStringLiteral("Text (*.TXT) (*.txt *.TXT);;All (*.*) (*)")},
        {"Tables|*.dat;*.IDX", QStringLiteral("Tables (*.dat *.DAT *.idx *.IDX)")},
        {"", QString()},
        {"Odd", QString()},
    };
    // The filter text is printed on failure, so the failing case is named.
    for (const auto& [filter, expected] : cases) EXPECT_EQ(QtFileFilter(filter), expected) << filter;
}

TEST(Resources, EveryPictureAtItsSizeFoundWithoutRegardToCase) {
    // Names match regardless of case: "OB_UP" and "ob_up" give the same 11 by 12 picture.
    const std::tuple<std::string, int, int> cases[] = {
        {"OB_UP", 11, 12},        {"ob_up", 11, 12},        {"OB_Down", 11, 12},       {"ui_handcur", 32, 32},
        {"UI_DRAGCUR", 32, 32},   {"FEDITBMP", 14, 12},     {"CEditBmp", 28, 12},      {"CHECK_IMAGES", 96, 39},
        {"UISPINUP", 6, 6},       {"UISPINDOWN", 6, 6},     {"TRUETYPE_FNT", 20, 12},  {"DEVICE_FNT", 20, 12},
        {"CALCBTNS", 84, 13},     {"DBG_BLOB", 18, 14},     {"DBG_MEMO", 18, 14},      {"DBG_PICT", 18, 14},
        {"DBG_OLE", 18, 14},      {"DBG_OBJECT", 18, 14},   {"DBG_DATA", 18, 14},      {"DBG_NOTEMPTY", 18, 14},
        {"DBG_SMDOWN", 10, 9},    {"DBG_SMUP", 10, 9},      {"DBG_MSDOT", 12, 12},     {"DBG_MSARROW", 12, 12},
    };
    for (const auto& [name, width, height] : cases) {
        QImage image = LoadResourceImage(name);
        EXPECT_EQ(image.width(), width) << name;
        EXPECT_EQ(image.height(), height) << name;
    }
    // Pictures drawn on fuchsia keep it where the controls look for the
    // transparent colour: the bottom-left pixel.
    for (std::string name : {"FEDITBMP", "CEDITBMP", "CHECK_IMAGES", "CALCBTNS", "TRUETYPE_FNT", "DBG_SMUP"})
        EXPECT_EQ(LoadResourceImage(name).pixelColor(0, LoadResourceImage(name).height() - 1), QColor(255, 0, 255))
            << name;
}

TEST(Resources, MissingNameRaisesResourceNotFound) {
    // Path-like spellings are not resolved to a stored name, and the empty name is refused as
    // well.
    for (std::string name : {"NOPE", "", "../OB_UP", "OB_UP/"}) {
        EXPECT_FALSE(HasResource(name)) << name;
        try {
            LoadResourceImage(name);
            ADD_FAILURE() << name;
        } catch (const EResNotFound& e) {
            // The message embeds the name exactly as given, so for "" it reads "Resource  not
            // found" with two spaces.
            EXPECT_EQ(e.Message(), "Resource " + name + " not found");
        }
    }
}

TEST(Cursors, RegisteredNumbersAndStandardShapes) {
    TCursorRegistry registry;
    registry.Register(14000, QCursor(Qt::OpenHandCursor));
    EXPECT_EQ(registry.Cursor(14000).shape(), Qt::OpenHandCursor);
    // A number that was never registered falls back to the arrow shape instead of failing.
    EXPECT_EQ(registry.Cursor(14001).shape(), Qt::ArrowCursor);
    // The built-in cursor constants map to the matching Qt shapes without being registered.
    EXPECT_EQ(registry.Cursor(crHandPoint).shape(), Qt::PointingHandCursor);
    EXPECT_EQ(registry.Cursor(crHourGlass).shape(), Qt::WaitCursor);
}

TEST(Font, KoreanFacesMapToNanumFamilies) {
    const std::pair<const char*, const char*> cases[] = {
        {"굴림체", "NanumGothicCoding"}, {"굴림", "NanumGothic"},    {"돋움", "NanumGothic"},
        {"바탕", "NanumMyeongjo"},       {"courier new", "NanumGothicCoding"}, {"", "NanumGothic"},
        {"NanumSquare", "NanumSquare"},
    };
    // Each face is converted to CP949 before lookup, so the mapping works on CP949 bytes. An
    // unknown Latin face passes through unchanged, and the empty face gets the default family.
    for (const auto& [face, family] : cases)
        EXPECT_EQ(MapFontFamily(os::Utf8ToCp949(face)), QString::fromLatin1(family)) << face;
    TFont font(os::Utf8ToCp949("굴림체"), 9, fsBold);
    // A 9-point font becomes 12 pixels, which agrees with 9 × 96 / 72.
    EXPECT_EQ(font.ToQFont().pixelSize(), 12);
    EXPECT_TRUE(font.ToQFont().bold());
}

}  // namespace
}  // namespace orrisel::ui
