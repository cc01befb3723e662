// The desktop file of the headless service module: "velmoracnc1.xml" in the machine folder, an XML memento with the
// root "velmora_cnc". The module owns four parts of it (the root's version, the program settings, the most-recently
// used list and the language under "desktop"); the main window keeps more in the same file (window and view states,
// the feed list, the find/replace state, ...), which the module reads past and writes back unchanged.
#pragma once

#include "vxIMemento.h"

#include <QString>

class TMRUManager;
class TProgramSettings;

inline constexpr const char* kDesktopFileName = "velmoracnc1.xml";
inline constexpr const char* kDesktopRootName = "velmora_cnc";
inline constexpr const char* kDesktopFileVersion = "1.0.1";

// The file's root element; nullptr when the file is missing, does not parse or its root is not "velmora_cnc".
IMementoPtr LoadServiceDesktopFile(const QString& FileName);

struct TServiceDesktopParts {
  const TProgramSettings* ProgramSettings = nullptr;  // not written when nullptr
  TMRUManager* MRU = nullptr;                         // not written when nullptr
  QString LanguageName;
};

// Writes the module's parts into the file and keeps every other part the file holds (a damaged or foreign file is
// replaced by one with the module's parts only). Written whole, as plain UTF-8, through a temporary file that
// replaces the old one. False when it could not be written (the old file is then unchanged).
bool SaveServiceDesktopFile(const QString& FileName, const TServiceDesktopParts& Parts);
