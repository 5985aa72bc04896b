#include "about/about_box.h"

#include "about/about_texts.h"
#include "platform/files/resource_module.h"
#include "platform/files/system_locale.h"
#include "platform/qt/form_font.h"
#include "ui_about_box.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QShowEvent>

namespace pondrel {

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner), ui(std::make_unique<Ui::TAboutBox>()) {
    ui->setupUi(this);
    setFont(FormFont(11));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(298, 213);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::SetProgramIcon(const QIcon& icon) {
    ui->ProgramIcon->setPixmap(icon.pixmap(32, 32));
}

void TAboutBox::FormShow() {
    const AboutTexts texts = ReadAboutTexts(
        ProgramFilePath(), IsJapaneseLocale() ? AboutLocale::Japanese : AboutLocale::NotJapanese);
    ui->ProductName->setText(texts.productName);
    // Without a product version the form's own caption is put back at every showing, so that the
    // identifier is not appended to what an earlier showing left.
    const QString version = texts.version.isEmpty()
                                ? QCoreApplication::translate("TAboutBox", "Version")
                                : texts.version;
    ui->Version->setText(version + texts.programId);
    ui->FileVersion->setText(texts.fileVersion);
    if (!texts.copyright.isEmpty()) {
        ui->Copyright->setText(texts.copyright);
    }
    ui->Comments->setText(texts.comments);
    ui->FileVersion->hide();

    for (QLabel* label :
         {ui->ProductName, ui->Version, ui->Copyright, ui->Comments, ui->FileVersion}) {
        label->adjustSize();
    }
}

void TAboutBox::FormMouseUp(Qt::MouseButton, Qt::KeyboardModifiers shift, const QPoint&) {
    if (shift.testFlag(Qt::AltModifier)) {
        ui->FileVersion->show();
    }
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TAboutBox::mouseReleaseEvent(QMouseEvent* event) {
    // Labels pass their mouse events on to their parents; only a release over the dialog's own
    // background is the dialog's.
    const QPoint position = event->position().toPoint();
    if (childAt(position) == nullptr) {
        FormMouseUp(event->button(), event->modifiers(), position);
    }
    QDialog::mouseReleaseEvent(event);
}

void TAboutBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
    }
    QDialog::changeEvent(event);
}

} // namespace pondrel
