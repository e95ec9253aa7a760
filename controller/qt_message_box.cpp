#include "qt_message_box.h"

#include <QMessageBox>
#include <QString>

void TQtMessageBox::Show(const std::string& text) {
    // Qt breaks lines at LF alone; a CR would show as a stray character.
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    shown.remove(QLatin1Char('\r'));
    QMessageBox box(QMessageBox::Information, QStringLiteral("kivo"), shown, QMessageBox::Ok, nullptr,
                    Qt::Dialog | Qt::WindowStaysOnTopHint);
    box.exec();
}
