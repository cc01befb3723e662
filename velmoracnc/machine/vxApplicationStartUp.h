// The two routines the program entry calls around the application's run: ApplicationStartUp creates the one CNC
// manager with its folders and managers and makes sure that one instance at most runs per machine;
// ApplicationShutDown frees it again. The one manager is reached by every subsystem through ApplicationCNCManager(),
// and, as the ICNCManager the pipeline reads, through the pipeline's CNCManager() (installed here).
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

#include "vxCNCManagerServices.h"

class TCNCManager;

// What the program entry does after ApplicationStartUp.
enum TApplicationStartUpResult : uint8_t {
  asur_Run,         // go on and run the application
  asur_EndProgram,  // end the program now (after ApplicationShutDown); what went wrong was shown already
};

// Steps of the windowed program that the start-up and shutdown run when they are set.
struct TApplicationStartUpHooks {
  std::function<void()> RegisterEmbeddedFonts;
  std::function<void()> LoadCustomCursors;
  std::function<void()> UnregisterEmbeddedFonts;
};
void SetApplicationStartUpHooks(const TApplicationStartUpHooks& Hooks);

// Numbers are written and read with "." as decimal separator (and "," as thousands separator) whatever the user's
// locale: the C library's numeric locale and the default locale of Qt.
void ForceProgramNumberFormat();

// Start-up: number format, the one CNC manager, its folders and managers, the single-instance lock of the machine,
// then the hooks. An unexpected exception ends the routine and answers asur_Run, as the program entry goes on.
TApplicationStartUpResult ApplicationStartUp(TCNCManagerServices Services = DefaultCNCManagerServices());
// Shutdown: the single-instance lock released, the hooks, the CNC manager freed. False when something raised.
bool ApplicationShutDown();

// The one CNC manager (nullptr outside ApplicationStartUp .. ApplicationShutDown).
TCNCManager* ApplicationCNCManager();

// Name of the single-instance lock of a machine, and the lock file that holds it in the user's runtime folder.
QString SingleInstanceName(const QString& Machine);
QString SingleInstanceLockFile(const QString& Machine);
