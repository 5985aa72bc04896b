#include "platform/files/byte_source.h"
#include "tests/support/case_name.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace pondrel {
namespace {

namespace fs = std::filesystem;

// What lies at a path that a reader of files is given: the English module's name is open to
// anyone who can write beside the program.
struct FileKindCase {
    const char* name;
    // Makes the thing at folder / "module"; `hello` is a regular file of 5 bytes beside it.
    void (*make)(const fs::path& folder, const fs::path& path);
    std::size_t cap;
    bool opens;                      // FileSource::Open
    std::uint64_t size;              // FileSource::Size once open
    std::optional<std::string> read; // ReadRegularFile; "*" for "some bytes, up to the cap"
};

const FileKindCase FileKinds[] = {
    {"RegularFile", [](const fs::path& f, const fs::path& p) { fs::copy_file(f / "hello", p); },
     100, true, 5, "hello"},
    {"ExactlyTheCap", [](const fs::path& f, const fs::path& p) { fs::copy_file(f / "hello", p); },
     5, true, 5, "hello"},
    {"LargerThanTheCap",
     [](const fs::path& f, const fs::path& p) { fs::copy_file(f / "hello", p); }, 4, true, 5,
     std::nullopt},
    {"EmptyFile", [](const fs::path&, const fs::path& p) { std::ofstream{p}; }, 100, true, 0, ""},
    {"LinkToARegularFile",
     [](const fs::path&, const fs::path& p) { fs::create_symlink("hello", p); }, 100, true, 5,
     "hello"},
    // Sparse: a size far past the cap is refused without reading it.
    {"HugeFile",
     [](const fs::path&, const fs::path& p) {
         std::ofstream{p};
         fs::resize_file(p, 1ull << 32);
     },
     16 << 20, true, 1ull << 32, std::nullopt},
    // The system gives its size as 0, yet it holds bytes: they are read up to the cap.
    {"LinkToAProcFile",
     [](const fs::path&, const fs::path& p) { fs::create_symlink("/proc/self/status", p); },
     1 << 20, true, 0, "*"},
    {"LinkToAProcFileLargerThanTheCap",
     [](const fs::path&, const fs::path& p) { fs::create_symlink("/proc/self/status", p); }, 10,
     true, 0, std::nullopt},
    {"LinkToDevZero",
     [](const fs::path&, const fs::path& p) { fs::create_symlink("/dev/zero", p); }, 16 << 20,
     false, 0, std::nullopt},
    {"Fifo", [](const fs::path&, const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
     100, false, 0, std::nullopt},
    {"LinkToAFifo",
     [](const fs::path& f, const fs::path& p) {
         ASSERT_EQ(::mkfifo((f / "fifo").c_str(), 0600), 0);
         fs::create_symlink("fifo", p);
     },
     100, false, 0, std::nullopt},
    {"Folder", [](const fs::path&, const fs::path& p) { fs::create_directory(p); }, 100, false, 0,
     std::nullopt},
    {"DanglingLink", [](const fs::path&, const fs::path& p) { fs::create_symlink("gone", p); }, 100,
     false, 0, std::nullopt},
    {"Missing", [](const fs::path&, const fs::path&) {}, 100, false, 0, std::nullopt},
};

class FileKindTest : public ::testing::TestWithParam<FileKindCase> {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("pondrel-source-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::ofstream(folder_ / "hello") << "hello";
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

// Neither reader waits for a FIFO or reads on without end; a reader that did would be ended by
// the alarm.
TEST_P(FileKindTest, IsReadOnlyWhenARegularFileAndOnlyUpToTheCap) {
    const FileKindCase& row = GetParam();
    const fs::path path = folder_ / "module";
    row.make(folder_, path);
    ::alarm(20);

    FileSource source;
    EXPECT_EQ(source.Open(path), row.opens);
    if (row.opens) {
        EXPECT_EQ(source.Size(), row.size);
        std::vector<std::uint8_t> first(std::min<std::uint64_t>(row.size, 5));
        EXPECT_TRUE(source.Read(0, first));
        std::uint8_t past = 0;
        EXPECT_FALSE(source.Read(row.size, std::span(&past, 1)));
    }

    const auto bytes = ReadRegularFile(path, row.cap);
    ::alarm(0);
    ASSERT_EQ(bytes.has_value(), row.read.has_value());
    if (bytes && *row.read == "*") {
        EXPECT_FALSE(bytes->empty());
        EXPECT_LE(bytes->size(), row.cap);
    } else if (bytes) {
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *row.read);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FileKindTest, ::testing::ValuesIn(FileKinds), testing::CaseName{});

} // namespace
} // namespace pondrel
