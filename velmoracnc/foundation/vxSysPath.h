// Folder names with one trailing delimiter, expansion of path texts with %NAME% macros or environment variables,
// and the per-user data folders.
#pragma once

#include <QString>
#include <QStringList>

// The path with exactly one trailing delimiter.
QString NormalizeDirectory(const QString& Path);
// Replaces %NAME% macros from Macros (name, value, name, value, ...; names compared ignoring ASCII case); when no
// macro was replaced, expands %VAR% environment variables in the text as given.
QString ExpandPath(const QString& Text, const QStringList& Macros);
// Expands every %VAR% of a defined environment variable; undefined ones stay.
QString ExpandEnvironmentStrings(const QString& Text);
// The user's local application-data folder, normalised; empty when the system cannot give it.
QString GetLocalAppDataDirectory();
// The user's (roaming) application-data folder, normalised; empty when the system cannot give it.
QString GetHomeDirectory();
