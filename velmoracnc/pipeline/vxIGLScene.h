// What the tool-path manager and the virtual machine manager ask of the 3D scene that shows them.
//
// The scene frame implements it; the tool-path manager holds it as a shared reference, the virtual machine manager as
// a plain pointer that it must not use after the frame is gone. Plain data only: the line set carries no
// graphics-library type (vxGLLines.h).
#pragma once

#include <cstdint>
#include <memory>

class TGLLines;
// Camera direction of a zoom-to-fit (the 3D view's types define the members).
enum TGLZoomMode : uint8_t;

class IGLScene {
 public:
  virtual ~IGLScene() = default;

  // Moves the camera's near plane to suit what the scene holds now.
  virtual void AdjustNearPlaneBias() = 0;
  // Opens a batched update of the scene; updates nest.
  virtual void BeginUpdate() = 0;
  // Closes a batched update; the outermost close rebuilds the scene.
  virtual void EndUpdate() = 0;
  // Takes over a finished tool-path line set (the scene owns it from then on and shows it in place of the one it had),
  // or, with nullptr, releases and stops showing the one it was given. Called off the main thread, it returns once the
  // main thread has taken the set over; the caller holds no lock of its own meanwhile.
  virtual void SetToolPath(std::unique_ptr<TGLLines> Lines) = 0;
  // Turns the camera to the direction of Mode and fits the scene into the view.
  virtual void ZoomToFit(TGLZoomMode Mode) = 0;
};

using IGLScenePtr = std::shared_ptr<IGLScene>;
