#include "platform/files/resource_module.h"

#include "platform/files/byte_source.h"
#include "platform/files/translation_file.h"

#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTranslator>

namespace pondrel {
namespace {

// A module is a few kilobytes of texts; anything far larger is not one of ours.
constexpr std::size_t MaxModuleSize = 16 * 1024 * 1024;

QString& ProgramPathOverride() {
    static QString path;
    return path;
}

class ResourceModule {
public:
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;

    ~ResourceModule() {
        // At the program's end the application may be gone before the module.
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::removeTranslator(&translator_);
        }
    }

    // Qt is given the checked translation alone: it never reads the module file itself.
    static std::unique_ptr<ResourceModule> Load(const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        const auto bytes =
            ReadRegularFile(std::string(name.constData(), name.size()), MaxModuleSize);
        if (!bytes) {
            return nullptr;
        }
        auto translation = ReadModuleTranslation(MemorySource(*bytes));
        if (!translation) {
            return nullptr;
        }
        std::unique_ptr<ResourceModule> module(new ResourceModule(path, std::move(*translation)));
        // The translator reads the bytes in place; they live as long as the module.
        if (!module->translator_.load(module->translation_.data(),
                                      static_cast<int>(module->translation_.size())) ||
            module->translator_.isEmpty()) {
            return nullptr;
        }
        return module;
    }

    void Install() { QCoreApplication::installTranslator(&translator_); }
    const QString& FilePath() const { return path_; }

private:
    ResourceModule(QString path, std::vector<std::uint8_t> translation)
        : path_(std::move(path)), translation_(std::move(translation)) {}

    QString path_;
    std::vector<std::uint8_t> translation_;
    QTranslator translator_; // after the bytes it reads, so that it goes first
};

std::unique_ptr<ResourceModule>& CurrentModule() {
    static std::unique_ptr<ResourceModule> module;
    return module;
}

} // namespace

QString ProgramFilePath() {
    const QString& path = ProgramPathOverride();
    return path.isEmpty() ? QCoreApplication::applicationFilePath() : path;
}

void SetProgramFilePath(const QString& path) {
    ProgramPathOverride() = path;
}

QString FindFileIgnoringCase(const QString& folder, const QString& fileName) {
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(fileName)).isFile()) {
        return dir.filePath(fileName);
    }
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        // A link to a device counts among QDir's files; it is no file of ours.
        if (name.compare(fileName, Qt::CaseInsensitive) == 0 &&
            QFileInfo(dir.filePath(name)).isFile()) {
            return dir.filePath(name);
        }
    }
    return {};
}

QString ReplaceExtension(const QString& filePath, const QString& extension) {
    const QFileInfo info(filePath);
    QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        name.truncate(dot);
    }
    return info.dir().filePath(name + QLatin1Char('.') + extension);
}

bool LoadNewResourceModule() {
    const QString program = ProgramFilePath();
    const QString folder = QFileInfo(program).absolutePath();
    for (const QString& extension : {QStringLiteral("ENU"), QStringLiteral("EN")}) {
        const QString wanted = QFileInfo(ReplaceExtension(program, extension)).fileName();
        const QString path = FindFileIgnoringCase(folder, wanted);
        if (path.isEmpty()) {
            continue;
        }
        if (auto module = ResourceModule::Load(path)) {
            CurrentModule() = std::move(module);
            CurrentModule()->Install();
            return true;
        }
    }
    return false;
}

void ReleaseResourceModule() {
    CurrentModule().reset();
}

QString ResourceModulePath() {
    return CurrentModule() ? CurrentModule()->FilePath() : QString();
}

} // namespace pondrel
