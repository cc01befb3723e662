// The seam between the parts of the program that change shared settings or need the current "desktop" (settings
// windows, remote-API handlers, work-order pages) and whatever user interface runs: the main window in the windowed
// program, the service module in the headless one. Exactly one object implements it per run; callers reach it
// through DesktopManager() and never know which one they talk to.
//
// Every operation is called on the main thread (remote-API handlers reach it through their synchronised call).
// The reference never owns the implementer: its owner frees it, and callers must not use the reference once the
// application has stopped running.
#pragma once

#include "vxCNCTypes.h"

#include <QString>

#include <cstdint>

class TControllerSettings;
class TMessagesManager;
class TNGCParameters;
class TNGCTools;
class TProgramSettings;

class IDesktopManager {
 public:
  // Switches the translation language and retranslates what the user interface shows.
  virtual void ChangeLanguage(const QString& LocaleName) = 0;
  virtual void MessagesManagerChanged(TMessagesManager* Source) = 0;
  virtual void NGCParametersChanged(TNGCParameters* Source) = 0;
  virtual void NGCToolsChanged(TNGCTools* Source) = 0;
  virtual void RefreshView() = 0;
  // Adopts new board settings: written to the board first while connected, then taken over and saved.
  // False when nothing was adopted because the board did not take them (the settings in use stay as they were).
  virtual bool ControllerSettingsChanged(TControllerSettings* Source) = 0;
  virtual void ProgramSettingsChanged(TProgramSettings* Source, TMessagesManager* Messages) = 0;
  virtual void ReservedNotify() = 0;
  virtual int32_t GetCompileErrorLine() = 0;
  virtual QString GetCompileMessage() = 0;
  virtual TCoordinatesMode GetCoordinatesMode() = 0;
  virtual bool GetUpdateAvailable() = 0;
  // The native handle of the main window; 0 without one.
  virtual uintptr_t GetWindowHandle() = 0;
  virtual bool GetMachineAreaVisible() = 0;
  virtual bool ProjectFileLoad(const QString& FileName, bool Repaint) = 0;
  virtual bool ReservedQuery() = 0;
  virtual void ReservedAction() = 0;
  virtual void SetMachineAreaVisible(bool Visible) = 0;

 protected:
  ~IDesktopManager() = default;
};

// The one implementer of this run (nullptr before it is created).
IDesktopManager* DesktopManager();
// Set by the implementer at its creation; never owns it.
void SetDesktopManager(IDesktopManager* Value);
