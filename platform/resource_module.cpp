/*
 * Finds the English resource module beside the program, loads it into memory, checks it, registers
 * it with Qt's resource system and installs the translation it carries. The file's name is the
 * program's with the extension ENU, or else EN, found ignoring case. One module at a time is held
 * by CurrentModule; replacing or releasing it destroys the old one, which removes its translator
 * and unregisters its bytes. SetProgramFilePath can replace the application's own path for this
 * search.
 */
#include "platform/resource_module.h"

#include "platform/byte_source.h"
#include "platform/resource_file.h"

#include <memory>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QTranslator>

namespace pondrel {
namespace {

// A module is a few kilobytes of texts; anything far larger is not one of ours.
constexpr qint64 kMaxModuleSize = 16 * 1024 * 1024;

// An empty path here means no override, and ProgramFilePath falls back to the application's path.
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
        // registered_ is set only once registerResource succeeded, so a module rejected earlier in
        // Load unregisters nothing.
        if (registered_) {
            QResource::unregisterResource(Data(), root_);
        }
    }

    static std::unique_ptr<ResourceModule> Load(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxModuleSize) {
            return nullptr;
        }
        // The module is built before the checks so that data_ holds the very bytes that are
        // registered; each early return of nullptr destroys it, undoing what was done so far.
        std::unique_ptr<ResourceModule> module(new ResourceModule(path, file.readAll()));
        const auto* bytes = module->Data();
        const MemorySource source(std::span(bytes, static_cast<std::size_t>(module->data_.size())));
        if (!IsWellFormedResourceFile(source)) {
            return nullptr;
        }
        // Qt reads the registered bytes in place; they live as long as the module.
        if (!QResource::registerResource(bytes, module->root_)) {
            return nullptr;
        }
        module->registered_ = true;
        // The translation is read from the module's own root; isEmpty rejects a translation file
        // that loads but holds nothing.
        if (!module->translator_.load(QLatin1Char(':') + module->root_ +
                                      QStringLiteral("/translations/pondrel_en.qm")) ||
            module->translator_.isEmpty()) {
            return nullptr;
        }
        return module;
    }

    void Install() { QCoreApplication::installTranslator(&translator_); }
    const QString& FilePath() const { return path_; }

private:
    ResourceModule(QString path, QByteArray data) : path_(std::move(path)), data_(std::move(data)) {
        // Every construction takes the next number, so each module gets its own root
        // ("/pondrel-module-1", then "/pondrel-module-2") and a new one can be registered while
        // the current one still is.
        static int loads = 0;
        root_ = QStringLiteral("/pondrel-module-%1").arg(++loads);
    }

    const uchar* Data() const { return reinterpret_cast<const uchar*>(data_.constData()); }

    QString path_;
    QByteArray data_;
    QString root_;
    bool registered_ = false;
    // Declared after data_, so the translator is destroyed before the bytes registered from data_
    // are freed.
    QTranslator translator_;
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

// The exact name is tried first; otherwise the first file in the folder, hidden ones included,
// whose name matches ignoring case; an empty string when none does.
QString FindFileIgnoringCase(const QString& folder, const QString& fileName) {
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(fileName)).isFile()) {
        return dir.filePath(fileName);
    }
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        if (name.compare(fileName, Qt::CaseInsensitive) == 0) {
            return dir.filePath(name);
        }
    }
    return {};
}

// Only the file name's last dot counts: "dir/prog.exe" with "ENU" gives "dir/prog.ENU", and
// "dir/prog" gives "dir/prog.ENU"; dots in the folder are left alone.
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
    // ENU is tried before EN; a file that is found but fails to load moves on to the next
    // extension.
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
    // On failure the current module, if any, stays in place.
    return false;
}

void ReleaseResourceModule() {
    CurrentModule().reset();
}

QString ResourceModulePath() {
    return CurrentModule() ? CurrentModule()->FilePath() : QString();
}

} // namespace pondrel
