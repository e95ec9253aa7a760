#include "qt_message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

struct TSeenBox {
    bool seen = false;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton*>::size_type buttons = 0;
    bool okButton = false;
    bool onTop = false;
    bool hasOwner = true;
};

TEST(QtMessageBoxTest, ShowsTheLinesWithAnInformationIconAndOneOkButtonOnTop) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "controller_qt_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    // Looks for the box while it waits for the user, notes what it shows and
    // presses OK. Should no box appear, the windows are closed so that the
    // test ends and fails instead of hanging.
    TSeenBox seen;
    int polls = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            if (++polls > 3000) QApplication::closeAllWindows();
            return;
        }
        seen = {true,
                box->text(),
                box->icon(),
                box->buttons().size(),
                box->button(QMessageBox::Ok) != nullptr,
                box->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                box->parentWidget() != nullptr};
        timer.stop();
        box->button(QMessageBox::Ok)->click();
    });
    timer.start();
    TQtMessageBox().Show("first line \xC3\xA4\r\nsecond line");

    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.text, QString::fromUtf8("first line \xC3\xA4\nsecond line"));
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_TRUE(seen.okButton);
    EXPECT_TRUE(seen.onTop);
    EXPECT_FALSE(seen.hasOwner);
}

}  // namespace
