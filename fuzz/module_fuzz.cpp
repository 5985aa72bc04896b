// Arbitrary bytes as the English module beside the program, taken through what the program does
// with one at start-up: the file read, the tree and translation checks, the translator installed
// and asked for every text of the three forms and the string table (the source texts of the
// English .ts), and the module's version block read as the version dialog reads it.
//
// Qt's translator is not built with the sanitizers, so a read of it past the translation would go
// unseen; a second translator therefore reads the checked translation where it ends at the end
// of readable memory, with gigabytes of unreadable memory on either side: any read outside it
// ends the run.
#include "about/version_resource.h"
#include "fuzz/check.h"
#include "platform/files/byte_source.h"
#include "platform/files/resource_module.h"
#include "platform/files/translation_file.h"
#include "platform/files/version_block.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

using pondrel::fuzz::Check;

// Every (context, source text) of the English texts.
std::vector<std::pair<QByteArray, QByteArray>> SourceTexts() {
    std::vector<std::pair<QByteArray, QByteArray>> texts;
    QFile file(QStringLiteral(PONDREL_SOURCE_DIR "/resources/pondrel_en.ts"));
    Check(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QByteArray context;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == QStringLiteral("name")) {
            context = xml.readElementText().toUtf8();
        } else if (xml.name() == QStringLiteral("source")) {
            texts.emplace_back(context, xml.readElementText().toUtf8());
        }
    }
    Check(texts.size() > 20);
    return texts;
}

// Readable pages at the end of a span of memory that has unreadable memory around it: 2 GB
// before and 4 GB after, as far as a 32-bit offset or a negative 32-bit length of the file
// reaches.
class GuardedBytes {
public:
    static constexpr std::size_t Before = std::size_t{2} << 30;
    static constexpr std::size_t Room = std::size_t{16} << 20;
    static constexpr std::size_t After = (std::size_t{4} << 30) + (std::size_t{1} << 20);

    GuardedBytes() {
        void* base = ::mmap(nullptr, Before + Room + After, PROT_NONE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        Check(base != MAP_FAILED);
        end_ = static_cast<std::uint8_t*>(base) + Before + Room;
    }

    // The bytes, ending where readable memory ends; valid until the next call.
    const std::uint8_t* Place(const std::vector<std::uint8_t>& bytes) {
        Check(bytes.size() <= Room);
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t pages = (bytes.size() + page - 1) / page * page;
        if (readable_ > 0) {
            Check(::mprotect(end_ - readable_, readable_, PROT_NONE) == 0);
        }
        readable_ = pages;
        Check(::mprotect(end_ - pages, pages, PROT_READ | PROT_WRITE) == 0);
        std::uint8_t* at = end_ - bytes.size();
        if (!bytes.empty()) {
            std::memcpy(at, bytes.data(), bytes.size());
        }
        Check(::mprotect(end_ - pages, pages, PROT_READ) == 0);
        return at;
    }

private:
    std::uint8_t* end_ = nullptr;
    std::size_t readable_ = 0;
};

struct Setup {
    std::vector<std::pair<QByteArray, QByteArray>> texts = SourceTexts();
    std::string folder;
    GuardedBytes guarded;
};

Setup* setup = nullptr;

// Every text, as the forms and the string table ask for it; a translation can be no longer than
// the file that holds it.
void LookUpEveryText(const QTranslator* translator, std::size_t size) {
    for (const auto& [context, source] : setup->texts) {
        for (int n : {-1, 0, 1, 2, 11, 101, 1001}) {
            const QString text =
                translator != nullptr
                    ? translator->translate(context.constData(), source.constData(), nullptr, n)
                    : QCoreApplication::translate(context.constData(), source.constData(), nullptr,
                                                  n);
            Check(static_cast<std::size_t>(text.size()) <= size / 2 + source.size());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    setup = new Setup;
    char folder[] = "/tmp/pondrel-module-fuzz-XXXXXX";
    Check(::mkdtemp(folder) != nullptr);
    setup->folder = folder;
    pondrel::SetProgramFilePath(QString::fromStdString(setup->folder + "/pondrel"));
    std::atexit([] {
        std::remove((setup->folder + "/pondrel.ENU").c_str());
        ::rmdir(setup->folder.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = setup->folder + "/pondrel.ENU";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr);
    Check(std::fwrite(data, 1, size, file) == size);
    Check(std::fclose(file) == 0);

    // The program's own path, from the file beside the program to the installed translator.
    if (pondrel::LoadNewResourceModule()) {
        LookUpEveryText(nullptr, size);
        pondrel::ReleaseResourceModule();
    }

    // The same translation, read with nothing readable around it.
    const std::vector<std::uint8_t> bytes(data, data + size);
    if (const auto qm = pondrel::ReadModuleTranslation(pondrel::MemorySource(bytes))) {
        Check(qm->size() <= size);
        QTranslator translator;
        if (translator.load(setup->guarded.Place(*qm), static_cast<int>(qm->size()))) {
            LookUpEveryText(&translator, qm->size());
        }
    }

    // The version dialog's reading of the module, through the file reader.
    pondrel::FileSource source;
    Check(source.Open(path) && source.Size() == size);
    const std::vector<std::uint8_t> block = pondrel::ReadVersionBlock(source);
    Check(block.size() <= size);
    const pondrel::VersionResource module(block);
    Check(module.GetProductName().size() <= size / 2);
    Check(module.GetCompanyName().size() <= size / 2);
    Check(module.GetComments().size() <= size / 2);
    const auto read = pondrel::ReadRegularFile(path, size);
    Check(read && read->size() == size && std::equal(read->begin(), read->end(), data));
    return 0;
}
