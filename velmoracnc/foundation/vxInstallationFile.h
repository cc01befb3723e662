// The installation file, velmoracnc-installation.ini beside the program: the site's own values (factory passwords,
// the update source and key, the firmware package password, bounds of the servers), read through the checked reader
// of vxRegularFile.h so that a FIFO or a device in its place never holds the start-up.
//
// Its text is an INI file as QSettings writes and reads it, for what such a file holds: "[group]" lines open a group,
// "key=value" lines give a value, reached as "group/key" (a key before any group, or in the group "General", as
// "key"); blanks around keys and values are dropped; in a value, parts between double quotes are taken as they are,
// backslash escapes (\t, \", \\) are decoded, a ';' outside quotes starts a comment, "@ByteArray(x)" is x and
// a leading "@@" a single "@". Lines starting with ';' or '#' and lines without '=' are skipped; the last of two equal
// keys counts. Lines end with LF or CR LF; the text is UTF-8, a byte-order mark is skipped. Unlike QSettings, a comma
// outside quotes is part of the text (QSettings would make a list of it, which reads as an empty text).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

using TIniValues = QHash<QString, QString>;

// The values of an INI text, "group/key" to value.
TIniValues ParseIniText(const QByteArray& Text);

// The values of the installation file FileName; none when it is missing, and none, with the file's name and the
// reason logged, when it is no regular file of at most 1 MiB or cannot be read.
TIniValues ReadInstallationFile(const QString& FileName);
