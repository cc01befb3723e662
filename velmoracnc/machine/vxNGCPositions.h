// Program positions and work offsets, kept in agreement between the board and the G-code parameters. The CNC manager
// creates it with itself and the project manager.
//
// So far it only holds its place in the start-up order.
#pragma once

class ICNCManager;
class IProjectManagerLink;

class TNGCPositions {
 public:
  TNGCPositions(ICNCManager& CNCManager, IProjectManagerLink* ProjectManager)
      : FCNCManager(CNCManager), FProjectManager(ProjectManager) {}
  TNGCPositions(const TNGCPositions&) = delete;
  TNGCPositions& operator=(const TNGCPositions&) = delete;

 private:
  [[maybe_unused]] ICNCManager& FCNCManager;
  [[maybe_unused]] IProjectManagerLink* FProjectManager;
};
