// The order folders on disk: removal that stays recoverable, and whether two paths are one folder.
#pragma once

#include <QString>

// Moves Folder with its content to the user's trash (the desktop's trash folder, where a file manager restores it
// from); when that trash cannot be used, to "<parent>.trash/<name>-<UTC time stamp>/" beside Folder's parent, so
// never inside the folder the orders are loaded from. Never deletes. True when the folder is gone from its place.
// Where (optional) receives the new location.
bool MoveFolderToTrash(const QString& Folder, QString* Where = nullptr);

// True when both paths exist and are the same folder (same device and node; symbolic links followed).
bool IsSameFolder(const QString& A, const QString& B);
