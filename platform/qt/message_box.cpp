/*
 * Thin wrappers that build a QMessageBox on the stack and run it modally with exec, plus the
 * translated caption for error boxes.
 */
#include "platform/qt/message_box.h"

#include "platform/qt/application.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace pondrel {

void ShowMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, Application::Title(), text, QMessageBox::Ok, parent);
    box.exec();
}

void ErrorBox(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

QString ErrorCaption() {
    // Translated in the "Platform" context.
    return QCoreApplication::translate("Platform", "エラー");
}

} // namespace pondrel
