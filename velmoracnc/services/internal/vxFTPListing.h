// Folder listings of the FTP server: LIST in the form of "ls -l" (what clients parse best), NLST with names only.
// A folder's listing starts with its special entries "." and ".." (at the root ".." stands for the root itself: the
// tree cannot be left). Entries whose name starts with a dot otherwise (hidden files, the upload's temporary files)
// are left out, and so are links that lead outside the root.
#pragma once

#include "vxFTPPaths.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>

// One "ls -l" line without its line end: type and permissions, links, owner, group, size, time (UTC; hour and minute
// within half a year of Now, else the year), name.
QByteArray FTPListLine(const QFileInfo& Info, const QString& Name, const QDateTime& Now);

// The listing of a checked location, each line ended by CR LF: a folder's "." and "..", then its visible entries
// sorted by name; a file's own line; nothing for anything else (a missing or refused path lists empty).
QByteArray FTPListing(const QString& CanonicalRoot, const TFTPLocalPath& Where, bool NamesOnly, const QDateTime& Now);
