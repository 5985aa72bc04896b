/*
 * Tests SaveDialog by letting ModalDriver answer each modal window it opens. TypeAndConfirm builds
 * that answer: it cancels the file dialog or types a path into it, and gives any message box a
 * fixed button. The tests check how filter strings are turned into Qt name filters, that a cancel
 * leaves FileName empty, that the default extension is added and the saved name is offered next
 * time, and that an existing file is replaced only after a Yes.
 */
#include "platform/qt/save_dialog.h"
#include "tests/support/qt/modal_driver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

namespace pondrel {
namespace {

using testing::ModalDriver;

// A pipe-separated "description|pattern" list becomes one Qt filter per pair: a description
// already ending in its pattern in parentheses stays as it is, otherwise " (pattern)" is appended,
// so "Bitmaps|*.bmp" gives "Bitmaps (*.bmp)".
TEST(SaveDialogFilter, DescriptionThatShowsItsPatternIsKept) {
    EXPECT_EQ(SaveDialog::NameFilters(QStringLiteral("ビットマップファイル(*.bmp)|*.bmp")),
              QStringList{QStringLiteral("ビットマップファイル(*.bmp)")});
    EXPECT_EQ(SaveDialog::NameFilters(QStringLiteral("Bitmaps|*.bmp|All|*")),
              (QStringList{QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("All (*)")}));
}

class SaveDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        dialog.Title = QStringLiteral("スクリーンショットのキャプチャ");
        dialog.Filter = QStringLiteral("ビットマップファイル(*.bmp)|*.bmp");
        dialog.DefaultExt = QStringLiteral("bmp");
    }

    QString Path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }

    QTemporaryDir folder;
    SaveDialog dialog;
};

// Types a name into the file dialog and confirms it; boxes it asks get the given answer.
ModalDriver::Answer TypeAndConfirm(QString path, QMessageBox::StandardButton answer,
                                   QStringList* offered = nullptr, QString* title = nullptr) {
    // The driver calls this for each modal widget; anything that is not a message box must be the
    // file dialog.
    return [=](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            ModalDriver::Press(box, answer);
            return;
        }
        auto* files = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(files, nullptr);
        if (offered != nullptr) {
            *offered = files->selectedFiles();
        }
        if (title != nullptr) {
            *title = files->windowTitle();
        }
        // An empty path stands for the user's cancel.
        if (path.isEmpty()) {
            files->reject();
            return;
        }
        // What a user types into the name field, then the save button.
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(path);
        // Accepting runs the dialog's own checks, which may open the replace question as a nested
        // box that the first branch answers.
        static_cast<QDialog*>(files)->accept(); // a press of the dialog's save button
        // A dialog still shown after a No means the replacement was refused; rejecting makes
        // Execute return false.
        if (files->isVisible() && answer == QMessageBox::No) {
            files->reject(); // the replacement was declined: give up
        }
    };
}

TEST_F(SaveDialogTest, CancelLeavesTheFileNameAsItWas) {
    ModalDriver driver(TypeAndConfirm(QString(), QMessageBox::Ok));
    EXPECT_FALSE(dialog.Execute(nullptr));
    EXPECT_TRUE(dialog.FileName.isEmpty());
}

TEST_F(SaveDialogTest, NameWithoutExtensionGetsTheDefaultAndIsOfferedNextTime) {
    QString title;
    {
        ModalDriver driver(TypeAndConfirm(Path("shot"), QMessageBox::Ok, nullptr, &title));
        ASSERT_TRUE(dialog.Execute(nullptr));
    }
    EXPECT_EQ(title, dialog.Title);
    EXPECT_EQ(QDir::cleanPath(dialog.FileName), QDir::cleanPath(Path("shot.bmp")));

    // The second run only records the name the dialog offers, then cancels.
    QStringList offered;
    ModalDriver driver(TypeAndConfirm(QString(), QMessageBox::Ok, &offered));
    EXPECT_FALSE(dialog.Execute(nullptr));
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(QDir::cleanPath(offered[0]), QDir::cleanPath(Path("shot.bmp")));
}

TEST_F(SaveDialogTest, ExistingFileIsReplacedOnlyAfterTheQuestion) {
    QFile existing(Path("old.bmp"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    {
        // First the question is answered No, so nothing is chosen; then Yes, which keeps the typed
        // name.
        ModalDriver driver(TypeAndConfirm(Path("old.bmp"), QMessageBox::No));
        EXPECT_FALSE(dialog.Execute(nullptr));
        ASSERT_EQ(driver.Boxes().size(), 1u); // the question was asked
    }
    ModalDriver driver(TypeAndConfirm(Path("old.bmp"), QMessageBox::Yes));
    EXPECT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(QDir::cleanPath(dialog.FileName), QDir::cleanPath(Path("old.bmp")));
}

} // namespace
} // namespace pondrel
