// Where a work order's G-code file lies: a slot's file name is joined to the folder of the orders' G-code files, and
// the file is used only when it really lies inside that folder. A slot's name may come from the remote API, so "..",
// an absolute name or a symbolic link leading out must not reach any other file of the machine.
#pragma once

#include <QString>

// The canonical path (symbolic links resolved) of the existing file Folder/FileName when it lies inside the
// canonical Folder, sub-folders allowed, compared by whole path components; empty otherwise (also for an empty
// folder or name). Backslashes of the name are read as "/", as in the folder listings.
QString WorkOrderGCodeFilePath(const QString& Folder, const QString& FileName);
