// What the work-order pages need of the running program: the work-order manager, the access-level check, the board
// state, the folder of the orders' G-code files and the few requests to the main window and the project. The program
// fills it from its machine manager and the desktop manager; tests fill it with a manager on a temporary folder, a
// board state of their own and recorders of the requests.
#pragma once

#include "vxCNCTypes.h"

#include <QString>

#include <functional>

class TWorkOrderManager;

struct TWorkOrderPageContext {
  TWorkOrderManager* Manager = nullptr;
  // The access-level feature is allowed for the current user.
  std::function<bool(int32_t Feature)> IsFeatureEnabled;
  // The state of the board interface monitor.
  std::function<TStateMachine()> BoardState;
  // The program setting WorkOrdersGCodeFilesFolder.
  std::function<QString()> GCodeFilesFolder;
  // Shows or hides the main window's left machine area.
  std::function<void(bool Visible)> SetMachineAreaVisible;
  // Loads a G-code program file into the project; false when it cannot be loaded.
  std::function<bool(const QString& FileName)> ProjectFileLoad;
  // Closes the project's program (file, compilation and scene data cleared).
  std::function<void()> ProjectClear;
};
