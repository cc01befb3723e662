// Which files a program may be read from and written to when the name comes from outside the operator's own file
// dialogs (the remote API): only G-code names, only regular files, never through a symbolic link.
#pragma once

#include "vxGCodeFileExtensions.h"

#include <QString>

// True when the name's extension (compared without regard to case) is one of kGCodeFileExtensions.
bool HasGCodeFileExtension(const QString& FileName);

// Why a program may not be written to FileName (empty when it may): the extension is no G-code one, the name or one
// of its folders is a symbolic link, or an existing target is not a regular file. The name is taken as given, after
// the ".ngc" the save adds to a name without extension.
QString ProgramSaveTargetProblem(const QString& FileName);

// Why a program may not be read from FileName (empty when it may): it is not a regular file (a folder, a device, a
// FIFO or a socket, which would block or never end).
QString ProgramLoadSourceProblem(const QString& FileName);
