/*
 * Exercises SaveToFile against real files in a QTemporaryDir: new files, replaced files, links, a
 * folder the user cannot add to, names that are not regular files, and a full disk. SaveFails
 * turns a thrown runtime_error into its message. Each case then checks the contents, the mode and
 * the folder listing, and Entries shows whether anything was left beside the target. The full-disk
 * rows skip when no small file system can be mounted, and the not-regular rows skip when the
 * system refuses to make the thing.
 */
#include "platform/files/file_save.h"
#include "tests/support/case_name.h"
#include "tests/support/save_conditions.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QDir>
#include <QTemporaryDir>

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using testing::FileAccessAsUser;
using testing::SmallFilesystem;

// Byte i is i*7+1 modulo 256, giving 1, 8, 15 and so on. Because 7 is odd the pattern repeats only
// every 256 bytes, so truncated, shifted or leftover content does not match.
std::vector<std::uint8_t> Picture(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    return bytes;
}

// A missing or unreadable file gives an empty vector, not an error.
std::vector<std::uint8_t> Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opens for output without append, so any earlier content is replaced.
void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The message of a failed save; "" when it did not fail.
std::string SaveFails(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // Only runtime_error is turned into a message. Any other exception escapes and fails the test.
    try {
        SaveToFile(QString::fromStdString(path.string()), bytes);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

mode_t Mode(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // The 0777 mask drops the file-type bits and the setuid, setgid and sticky bits, leaving the
    // plain permissions.
    return status.st_mode & 0777;
}

class FileSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder = fs::path(dir_.path().toStdString());
    }
    std::vector<fs::path> Entries() const {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename());
        }
        // Sorted so that comparisons do not depend on the order the directory lists its entries.
        std::sort(names.begin(), names.end());
        return names;
    }

    QTemporaryDir dir_;
    fs::path folder;
};

TEST_F(FileSaveTest, NewFileGetsWhatTheUmaskLeaves) {
    // 0640 is 0666 with the 027 bits cleared. The previous mask is put back right after the save
    // so that later tests run with it.
    const mode_t previous = ::umask(027);
    const std::string failure = SaveFails(folder / "shot.bmp", Picture(1000));
    ::umask(previous);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(Contents(folder / "shot.bmp"), Picture(1000));
    EXPECT_EQ(Mode(folder / "shot.bmp"), 0640u);
    EXPECT_EQ(Entries(), std::vector<fs::path>{"shot.bmp"});
}

TEST_F(FileSaveTest, ReplacedFileKeepsItsPermissionsAndNothingIsLeftBeside) {
    // The earlier file is larger than the new bytes, so exact contents of 300 bytes show that the
    // old tail did not survive, while its 0604 mode must be kept.
    Write(folder / "shot.bmp", Picture(5000));
    ASSERT_EQ(::chmod((folder / "shot.bmp").c_str(), 0604), 0);
    EXPECT_EQ(SaveFails(folder / "shot.bmp", Picture(300)), "");
    EXPECT_EQ(Contents(folder / "shot.bmp"), Picture(300));
    EXPECT_EQ(Mode(folder / "shot.bmp"), 0604u);
    EXPECT_EQ(Entries(), std::vector<fs::path>{"shot.bmp"});
}

TEST_F(FileSaveTest, LinkIsFollowedAndStaysALink) {
    fs::create_directory(folder / "pictures");
    Write(folder / "pictures" / "real.bmp", Picture(10));
    fs::create_symlink("pictures/real.bmp", folder / "link.bmp");
    EXPECT_EQ(SaveFails(folder / "link.bmp", Picture(2000)), "");
    // The name must still be a link after the save, and the bytes must land in its target.
    EXPECT_TRUE(fs::is_symlink(folder / "link.bmp"));
    EXPECT_EQ(Contents(folder / "pictures" / "real.bmp"), Picture(2000));
}

// The user may write the file but make no new file in its folder: the file is written in place,
// and what lay past the new end is gone.
TEST_F(FileSaveTest, FolderClosedToNewFilesWritesInPlace) {
    const fs::path file = folder / "shared.bmp";
    Write(file, Picture(9000));
    // The file is handed to the other user so that user may write it, and the group is left as it
    // was. The 0555 folder then stops that user from creating any entry beside it.
    ASSERT_EQ(::chown(file.c_str(), FileAccessAsUser::Uid(), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    std::string failure;
    {
        const FileAccessAsUser asUser;
        failure = SaveFails(file, Picture(4000));
    }
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(Contents(file), Picture(4000));
    EXPECT_EQ(Entries(), std::vector<fs::path>{"shared.bmp"});
}

TEST_F(FileSaveTest, MissingFolderIsReportedWithTheSystemsMessage) {
    const std::string failure = SaveFails(folder / "gone" / "shot.bmp", Picture(10));
    // The message must hold the path followed by a newline, and the system's own text for ENOENT.
    EXPECT_NE(failure.find((folder / "gone" / "shot.bmp").string() + "\n"), std::string::npos);
    EXPECT_NE(failure.find(qt_error_string(ENOENT).toStdString()), std::string::npos) << failure;
}

// What lies at the name and is not a regular file is neither written into nor replaced.
struct NotRegularCase {
    const char* name;
    // Makes the thing at `path`; false when this system does not let the test make it.
    bool (*make)(const fs::path& folder, const fs::path& path);
    fs::file_type type; // of what `path` leads to, before and after
};

bool MakeDevice(const fs::path&, const fs::path& path) {
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; // a null device
}

const NotRegularCase NotRegular[] = {
    {"DeviceNode", MakeDevice, fs::file_type::character},
    {"LinkToADeviceNode",
     [](const fs::path& folder, const fs::path& path) {
         // The link is created first, pointing at the relative name device, and stays dangling
         // until MakeDevice creates the node.
         fs::create_symlink("device", path);
         return MakeDevice(folder, folder / "device");
     },
     fs::file_type::character},
    {"Fifo",
     [](const fs::path&, const fs::path& path) { return ::mkfifo(path.c_str(), 0666) == 0; },
     fs::file_type::fifo},
    {"Folder", [](const fs::path&, const fs::path& path) { return fs::create_directory(path); },
     fs::file_type::directory},
};

class NotRegularTest : public FileSaveTest, public ::testing::WithParamInterface<NotRegularCase> {};

TEST_P(NotRegularTest, IsRefusedAndLeftAsItWas) {
    const fs::path path = folder / "shot.bmp";
    // Skipped rather than failed when the system refuses to make the node, FIFO or folder.
    if (!GetParam().make(folder, path)) {
        GTEST_SKIP() << "cannot make it here: " << std::strerror(errno);
    }
    const std::string failure = SaveFails(path, Picture(100));
    EXPECT_NE(failure.find(path.string() + "\n"), std::string::npos) << failure;
    // The message must contain the fixed refusal phrase, and the type check below must find the
    // thing unchanged.
    EXPECT_NE(failure.find("通常のファイルではありません"), std::string::npos) << failure;
    EXPECT_EQ(fs::status(path).type(), GetParam().type);
    // At most two entries: the name itself, plus the device node that the link row makes beside
    // it.
    EXPECT_LE(Entries().size(), 2u); // nothing made beside it
}

INSTANTIATE_TEST_SUITE_P(Rows, NotRegularTest, ::testing::ValuesIn(NotRegular),
                         testing::CaseName{});

// A full disk: the save fails with the system's message and the earlier file stays as it was,
// whether the new bytes go to a file beside it or, in a folder closed to new files, over it.
struct FullDiskCase {
    const char* name;
    bool folderClosedToNewFiles;
    std::size_t earlierSize;
    std::size_t newSize;
    bool fits; // the new bytes need no block that the earlier file does not have
};

// In the last two rows the new bytes fit within blocks the earlier file already holds, so the save
// must succeed even on a full disk.
const FullDiskCase FullDisks[] = {
    {"NewFileBeside", false, 5000, 77878, false},
    {"InPlace", true, 5000, 77878, false},
    {"InPlaceLargerByLessThanABlock", true, 4000, 4090, true},
    {"InPlaceSmaller", true, 40000, 30000, true},
};

class FullDiskTest : public FileSaveTest, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullDiskTest, KeepsTheEarlierFileAndSaysWhy) {
    const FullDiskCase& row = GetParam();
    // A 256 KiB file system is mounted over the folder. Fill leaves a file named filler there,
    // which is why the listing below expects it.
    const SmallFilesystem disk(folder.string(), 256 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "no small file system to fill: " << disk.Why();
    }
    const fs::path file = folder / "shot.bmp";
    Write(file, Picture(row.earlierSize));
    ASSERT_EQ(::chown(file.c_str(), FileAccessAsUser::Uid(), static_cast<gid_t>(-1)), 0);
    ASSERT_TRUE(disk.Fill());
    if (row.folderClosedToNewFiles) {
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }
    std::string failure;
    {
        const FileAccessAsUser asUser;
        failure = SaveFails(file, Picture(row.newSize));
    }
    ::chmod(folder.c_str(), 0777);

    if (row.fits) {
        EXPECT_EQ(failure, "");
        EXPECT_EQ(Contents(file), Picture(row.newSize));
    } else {
        EXPECT_NE(failure.find(file.string() + "\n"), std::string::npos) << failure;
        EXPECT_NE(failure.find(qt_error_string(ENOSPC).toStdString()), std::string::npos)
            << failure;
        EXPECT_EQ(Contents(file), Picture(row.earlierSize));
    }
    // Whether the save succeeded or failed, no temporary file may be left beside shot.bmp.
    EXPECT_EQ(Entries(), (std::vector<fs::path>{"filler", "shot.bmp"}));
}

INSTANTIATE_TEST_SUITE_P(Rows, FullDiskTest, ::testing::ValuesIn(FullDisks), testing::CaseName{});

} // namespace
} // namespace pondrel
