// What the work-order pages need of the running program: the work-order manager, the access-level check, the board
// state and the folder of the orders' G-code files. The program fills it from its machine manager; tests fill it
// with a manager on a temporary folder and a board state of their own.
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
};
