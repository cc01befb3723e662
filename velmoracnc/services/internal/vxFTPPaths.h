// Client paths of the FTP server and where they lie on the disk. A client path is joined to the session's current
// folder into a path of the FTP tree ("/" its root, which can never be left by ".."); that path is then placed under
// the canonical root folder, and its existing part is resolved (symbolic links included) and must stay inside the root.
#pragma once

#include <QString>

// The FTP-tree path of ClientPath seen from the folder Current (itself an FTP-tree path). Backslashes count as
// separators; empty, "." and ".." segments are resolved. The result starts with "/" and has no trailing "/" except for
// the root itself; it is empty (refused) when a ".." would climb above "/". An empty ClientPath names Current.
QString FTPTreePath(const QString& Current, const QString& ClientPath);

// The parent folder of an FTP-tree path ("/" for the root itself).
QString FTPTreeParent(const QString& TreePath);

enum class TFTPPlace : uint8_t {
  Outside,  // refused: it leads outside the root, through a dangling or looping link, or cannot be inspected
  Missing,  // inside the root and not there (yet)
  Folder,   // an existing folder inside the root
  File,     // an existing file (or another non-folder entry) inside the root
};

struct TFTPLocalPath {
  TFTPPlace Place = TFTPPlace::Outside;
  // The canonical location: the resolved existing part followed by the missing segments. Empty when Outside.
  QString Path;
  bool IsRoot = false;  // the root folder itself (also when reached through a link)
};

// True when the existing LocalPath, resolved, is CanonicalRoot or lies inside it (false for a dangling or looping link).
bool FTPResolvesInsideRoot(const QString& CanonicalRoot, const QString& LocalPath);

// Where TreePath lies under CanonicalRoot (an absolute, canonical folder path without a trailing "/"); an empty
// TreePath is Outside. Each action uses Path, the location that was checked, never the joined text.
TFTPLocalPath FTPLocalPath(const QString& CanonicalRoot, const QString& TreePath);
