#include "about/about_box.h"

#include "about/version_resource.h"
#include "platform/qt/form_font.h"
#include "platform/files/resource_module.h"
#include "platform/files/system_locale.h"
#include "ui_about_box.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QShowEvent>

namespace pondrel {
namespace {

QString Text(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

std::u16string Wide(const QString& text) {
    return text.toStdU16String();
}

} // namespace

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
    const bool japanese = IsJapaneseLocale();

    // The module is named like the program with the extension ".enu", matched without regard
    // to case; outside Japanese, when it is not there, both readers read the program file.
    const QString programPath = ProgramFilePath();
    QString modulePath = ReplaceExtension(programPath, QStringLiteral("enu"));
    if (!japanese) {
        const QString found = FindFileIgnoringCase(QFileInfo(modulePath).absolutePath(),
                                                   QFileInfo(modulePath).fileName());
        modulePath = found.isEmpty() ? programPath : found;
    }

    const VersionResource program(Wide(programPath));
    std::u16string productName, companyName, comments;
    if (!japanese) {
        const VersionResource module(Wide(modulePath));
        productName = module.GetProductName();
        companyName = module.GetCompanyName();
        comments = module.GetComments();
    }

    if (productName.empty()) {
        productName = program.GetProductName();
    }
    ui->ProductName->setText(Text(productName));

    // An empty product version keeps the form's own text; it is put back at every showing so
    // that the identifier below is not appended to what an earlier showing left.
    ui->Version->setText(QCoreApplication::translate("TAboutBox", "Version"));
    const std::u16string productVersion = program.GetProductVersion();
    if (!productVersion.empty()) {
        ui->Version->setText(QStringLiteral("Version ") + Text(productVersion));
    }
    ui->FileVersion->setText(Text(program.GetFileVersion()));
    const std::u16string programId = program.GetProgramID();
    if (!programId.empty()) {
        ui->Version->setText(ui->Version->text() + QStringLiteral("[PID:") + Text(programId) +
                             QStringLiteral("]"));
    }

    const std::u16string copyright = program.GetLegalCopyright();
    if (!copyright.empty()) {
        QString text = Text(copyright);
        if (companyName.empty()) {
            companyName = program.GetCompanyName();
        }
        if (!companyName.empty()) {
            text += QStringLiteral("  ") + Text(companyName);
        }
        text += QStringLiteral("\nAll Right Reserved.");
        ui->Copyright->setText(text);
    }

    if (comments.empty()) {
        comments = program.GetComments();
    }
    ui->Comments->setText(Text(comments));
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
