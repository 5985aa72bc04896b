#include "about/about_texts.h"

#include "about/version_resource.h"
#include "platform/files/resource_module.h"

#include <QFileInfo>

namespace pondrel {
namespace {

QString Text(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

std::u16string Wide(const QString& text) {
    return text.toStdU16String();
}

} // namespace

AboutTexts ReadAboutTexts(const QString& programPath, AboutLocale locale) {
    const bool japanese = locale == AboutLocale::Japanese;
    QString modulePath = ReplaceExtension(programPath, QStringLiteral("enu"));
    // When no case-insensitive match for the ".enu" name exists, the program file itself is read
    // as the module, so its values equal the program's and the fallbacks below change nothing.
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

    AboutTexts texts;
    texts.productName = Text(productName.empty() ? program.GetProductName() : productName);
    const std::u16string productVersion = program.GetProductVersion();
    if (!productVersion.empty()) {
        texts.version = QStringLiteral("Version ") + Text(productVersion);
    }
    const std::u16string programId = program.GetProgramID();
    if (!programId.empty()) {
        texts.programId = QStringLiteral("[PID:") + Text(programId) + QStringLiteral("]");
    }
    texts.fileVersion = Text(program.GetFileVersion());

    const std::u16string copyright = program.GetLegalCopyright();
    if (!copyright.empty()) {
        texts.copyright = Text(copyright);
        if (companyName.empty()) {
            companyName = program.GetCompanyName();
        }
        if (!companyName.empty()) {
            texts.copyright += QStringLiteral("  ") + Text(companyName);
        }
        texts.copyright += QStringLiteral("\nAll Right Reserved.");
    }
    texts.comments = Text(comments.empty() ? program.GetComments() : comments);
    return texts;
}

} // namespace pondrel
