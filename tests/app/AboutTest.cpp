/*
 * Tests the about box: its title, captions and logo, that each text lies inside the box, and that
 * its button closes it when ShowAboutBox shows it modally. The second test queues a callback
 * before ShowAboutBox blocks, so the callback runs inside the modal loop and finds the box as the
 * active modal widget.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "app/About.h"
#include "controls/Shots.h"
#include "controls/UiSpeedButton.h"
#include "platform/os/Cp949.h"
#include "platform/ui/Label.h"
#include "platform/ui/Resources.h"

namespace orrisel::app {
namespace {

using os::Utf8ToCp949;

TEST(AboutBox, ShowsTheProgramsNameVersionAndLogo) {
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), QString::fromUtf8("프로그램 정보"));
    EXPECT_EQ(box.ProductName->Caption(), "Orrisel");
    EXPECT_EQ(box.Version->Caption(), "Ver 1.1");
    // The button's caption is compared with the CP949 form of the text.
    EXPECT_EQ(box.UiSpeedButton1->Caption(), Utf8ToCp949("확인(&O)"));
    // Both images are converted to one format, so only the pixels are compared, not how each image
    // is stored.
    EXPECT_EQ(box.ProgramIcon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              ui::LoadResourceImage("LOGO").convertToFormat(QImage::Format_ARGB32));
    // Every text fits the box.
    for (const QWidget* part : {static_cast<QWidget*>(box.ProductName), static_cast<QWidget*>(box.Version),
                                static_cast<QWidget*>(box.UiSpeedButton1)}) {
        // Each part's rectangle in the box's own coordinates, for comparison with box.rect().
        const QRect inBox(part->mapTo(&box, QPoint(0, 0)), part->size());
        EXPECT_TRUE(box.rect().contains(inBox));
    }
    box.show();
    EXPECT_TRUE(controls::testing::SaveShot(box, "about-box"));
}

TEST(AboutBox, TheButtonClosesTheModalBox) {
    bool shown = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            // Null when the active modal widget is something else; the ASSERT then only leaves
            // this callback.
            auto* box = dynamic_cast<TAboutBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = true;
            box->UiSpeedButton1->ButtonClick();
            // The fallback reject lets ShowAboutBox return, so a broken button fails the test
            // instead of hanging it.
            if (box->isVisible()) {
                ADD_FAILURE() << "the button left the box open";
                box->reject();
            }
        },
        Qt::QueuedConnection);
    ShowAboutBox();
    EXPECT_TRUE(shown);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace orrisel::app
