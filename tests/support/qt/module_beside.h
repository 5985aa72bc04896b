#pragma once

// For the pictures of the forms in English: a copy of this program in `folder` is taken for the
// program's file, and the resource module `module` lies beside it under the program's name
// (pondrel.ENU), where loading the language module looks for it.

#include "platform/files/resource_module.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace pondrel::testing {

inline void PutModuleBeside(const QTemporaryDir& folder, const QString& module) {
    const QString program = folder.filePath(QStringLiteral("pondrel"));
    QFile::copy(QCoreApplication::applicationFilePath(), program);
    QFile::copy(module, folder.filePath(QStringLiteral("pondrel.ENU")));
    SetProgramFilePath(program);
}

} // namespace pondrel::testing
