// What the tool-path manager asks of the 3D scene that shows the tool path.
//
// The scene frame implements it; the tool-path manager holds it as a shared reference. Plain data only: the line set
// carries no graphics-library type (vxGLLines.h).
#pragma once

#include <memory>

class TGLLines;

class IGLScene {
 public:
  virtual ~IGLScene() = default;

  // Takes over a finished tool-path line set (the scene owns it from then on and shows it in place of the one it had),
  // or, with nullptr, releases and stops showing the one it was given. Called off the main thread, it returns once the
  // main thread has taken the set over; the caller holds no lock of its own meanwhile.
  virtual void SetToolPath(std::unique_ptr<TGLLines> Lines) = 0;
};

using IGLScenePtr = std::shared_ptr<IGLScene>;
