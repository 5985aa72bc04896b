#pragma once

// The English resource module: a Qt binary resource file beside the program file, named like it
// with the extension ENU (or, failing that, EN), holding the English translation of every form
// text and string and the module's own version block. It is read as data only, and it is outside
// input: only a regular file of at most 16 MB is read, its tree and its translation are checked
// by our own readers, and Qt is given the checked translation alone. Nothing in it runs.
//
// One module at most is current. Loading a new one releases the one before; a module that cannot
// be found, read or checked changes nothing.

#include <QString>

namespace pondrel {

// The full path of the program file. Tests point it at a copy elsewhere; an empty path restores
// the real one.
QString ProgramFilePath();
void SetProgramFilePath(const QString& path);

// The regular file (after links are followed) of that name in `folder`, its name matched without
// regard to letter case (an exact match first); "" when there is none.
QString FindFileIgnoringCase(const QString& folder, const QString& fileName);

// The path with the file name's extension (from its last '.') replaced by `extension`; a file
// name without a '.' gets '.' and the extension appended.
QString ReplaceExtension(const QString& filePath, const QString& extension);

// Loads the module for US English beside the program file: "<name>.ENU", else "<name>.EN". On
// success its translator is installed and the module becomes current; true only then.
bool LoadNewResourceModule();

// Removes the current module's translator and releases it; the program's own texts return.
void ReleaseResourceModule();

// The file of the current module; "" when none is loaded.
QString ResourceModulePath();

} // namespace pondrel
