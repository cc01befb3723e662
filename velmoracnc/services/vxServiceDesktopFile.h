// The desktop file of the headless service module: "velmoracnc1.xml" in the machine folder, an XML memento with the
// root "velmora_cnc". The module owns four parts of it (the root's version, the program settings, the most-recently
// used list and the language under "desktop"); the main window keeps more in the same file (window and view states,
// the feed list, the find/replace state, ...), which the module reads past and writes back unchanged.
#pragma once

#include "vxIMemento.h"

#include <QString>

#include <functional>

class TCNCManager;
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
  // The window's own elements, written under the root given: each replaces the file's elements of its name.
  std::function<void(const IMementoPtr& Root)> WindowParts;
};

// Writes the module's parts into the file and keeps every other part the file holds (a damaged or foreign file is
// replaced by one with the module's parts only). Written whole, as plain UTF-8, through a temporary file that
// replaces the old one. False when it could not be written (the old file is then unchanged).
bool SaveServiceDesktopFile(const QString& FileName, const TServiceDesktopParts& Parts);

// The desktop file of the manager's machine folder.
QString ServiceDesktopFileName(TCNCManager& Manager);
// Reads the parts of the manager's desktop file that the windowed and the headless program share: the program
// settings, the most-recently used list, the tool-path mode and the application language. A file that is missing or
// cannot be read is told to the user, and the defaults are used. True when the file holds program settings that could
// not be read: the caller then writes no settings over them.
bool LoadServiceDesktop(TCNCManager& Manager);
// Writes those parts into the manager's desktop file, the program settings only when WriteProgramSettings. False when
// the file could not be written.
bool SaveServiceDesktop(TCNCManager& Manager, bool WriteProgramSettings,
                        const std::function<void(const IMementoPtr& Root)>& WindowParts = {});
