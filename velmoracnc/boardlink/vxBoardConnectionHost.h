// What the connect sequence, the connect dialog and the firmware update ask of the layers around the board link:
// the machine manager (the board access facade, the board settings, its folders, its view of the connection state and
// the multi-cast event of its changes, the CNC log), the program settings and the service data module.
//
// The board settings model lives above the board link, so the board link reaches it through
// IControllerSettingsLink; the settings library provides the implementation over its settings object.
//
// The machine manager implements IBoardConnectionHost and hands it to the connection manager, the connect dialog and
// the firmware manager dialog it creates. Every operation may be called from the worker threads of a connect
// sequence or a firmware download unless it says otherwise.
#pragma once

#include <cstdint>
#include <memory>

#include <QString>

#include "vxCNCLogManager.h"
#include "vxConnectionManagerTypes.h"
#include "vxSysUtils.h"
#include "vxTargetKyronTypes.h"

class TTargetKyron;
class TTargetKyronAccess;

// One board settings set as the board link uses it.
class IControllerSettingsLink {
 public:
  virtual ~IControllerSettingsLink() = default;

  // Settings table version the object holds (14).
  virtual int32_t Version() const = 0;
  virtual uint32_t CRC32() const = 0;
  // Compares CRC32 with the board's settings checksum.
  virtual TSymbolsState CheckSymbolsState(TTargetKyron* TargetKyron) const = 0;
  // The board's whole set read into this object; false (object unchanged) on failure. Unless SilentMode a failure
  // shows the load error box first.
  virtual bool LoadFromTarget(TTargetKyron* TargetKyron, bool SilentMode) = 0;
  // This object's set written to the board; false (after the write error box) on failure.
  virtual bool SaveToTarget(TTargetKyron* TargetKyron) = 0;
  // Takes over the values of another set of the same implementation.
  virtual void Assign(const IControllerSettingsLink& Source) = 0;
  virtual void LoadDefaults() = 0;
  // Writes the board settings file (and its backup copy).
  virtual bool SaveToFile(const QString& FileName) const = 0;
  // A new set of the newest version with default values.
  virtual std::unique_ptr<IControllerSettingsLink> CreateNew() const = 0;
};

using TConnectionStateChangeMethod = TMethod<void(void* Sender, TConnectionState State)>;
using TConnectionStateChangeEvents = TThreadSafeMultiEvent<TConnectionStateChangeMethod>;

class IBoardConnectionHost {
 public:
  virtual ~IBoardConnectionHost() = default;

  // ---- Machine manager ----
  // The one board access facade (owner of the refresh thread and the board object).
  virtual TTargetKyronAccess* TargetKyronAccess() = 0;
  // The machine's board settings (the panel's side of the comparison).
  virtual IControllerSettingsLink* ControllerSettings() = 0;
  // The user data folder and the machine folder, each with a trailing delimiter.
  virtual QString UserDataPath() = 0;
  virtual QString MachinePath() = 0;
  // The board connection state as the manager recorded it from the board object's event.
  virtual TConnectionState ConnectionState() = 0;
  // The manager's multi-cast notification of connection-state changes (delivered on the main thread), or nullptr.
  virtual TConnectionStateChangeEvents* ConnectionStateChangeEvents() { return nullptr; }
  // One record of the machine's CNC log.
  virtual void AddToCNCLog(const QString& Text, TEventType EventType) = 0;

  // ---- Program settings ----
  // Board address "a.b.c.d[:port]".
  virtual QString ResourceIP() = 0;
  virtual bool EnableOverwriteCNCBoardSettingsAtConnection() = 0;

  // ---- Service data module ----
  // Connects with the user interface: shows the connect dialog modally on the main thread (disconnecting a connected
  // board first) and refreshes the symbol registrations afterwards. Answers the dialog's outcome.
  virtual TJobState ServiceConnect(bool UseFastMode) = 0;
  // Enables the monitor blocks while the board is connected and disables them otherwise.
  virtual void UpdateSymbols() = 0;
};
