#pragma once

// What the programs that take the pictures of the forms in docs/ share (tools/screenshot runs
// them):
//   PROGRAM OUTPUT.png [MODULE]
// With MODULE (an English resource module) a copy of this program in a folder of its own is taken
// for the program's file, and the module lies beside it under the program's name (pondrel.ENU),
// where loading the language module looks for it. The program's main makes a WindowShot, shows
// its window, hands the picture to Save when the window has settled and returns Run().

#include "platform/files/resource_module.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace pondrel::testing {

class WindowShot {
public:
    WindowShot(int& argc, char** argv)
        : application_(argc, argv), arguments_(QCoreApplication::arguments()) {
        if (ModuleGiven()) {
            const QString program = folder_.filePath(QStringLiteral("pondrel"));
            QFile::copy(QCoreApplication::applicationFilePath(), program);
            QFile::copy(arguments_.at(2), folder_.filePath(QStringLiteral("pondrel.ENU")));
            SetProgramFilePath(program);
        }
    }

    // False without OUTPUT: the main returns 2 at once.
    bool Valid() const { return arguments_.size() >= 2; }
    bool ModuleGiven() const { return arguments_.size() > 2; }
    QApplication& Application() { return application_; }

    // Saves the picture as OUTPUT and ends the event loop.
    void Save(const QImage& picture) {
        status_ = picture.save(arguments_.at(1)) ? 0 : 1;
        application_.quit();
    }

    // Runs the event loop until Save; 0 when the picture was saved.
    int Run() {
        application_.exec();
        return status_;
    }

private:
    QApplication application_;
    const QStringList arguments_;
    QTemporaryDir folder_;
    int status_ = 1;
};

} // namespace pondrel::testing
