// What the 3D scene frame needs of the window that embeds it, and the start-up facts that decide how it is built.
//
// The frame's logic (object tree, properties, rebuild, tool-path hand-over, zoom) runs headless; whatever only a
// window knows comes through IGLSceneFrameHost: the viewer's buffer (size, camera, background, projection), whether
// the viewer has a rendering context yet and the frame is shown (a rebuild does nothing before), the frame's own
// colour, repaints, anti-aliasing and the reading of picture files. The window half (view3d/ui) implements it over
// the OpenGL viewer; tests implement it with flags they set.
#pragma once

#include "vxGLSceneBuffer.h"
#include "vxSysUtils.h"  // TColor

#include <QString>

#include <cstdint>

class TGLTextureImage;

// The screen cursors over the viewer: the default one and the program's two custom cursors (loaded at start-up).
enum TGLSceneCursor : uint8_t { glsc_Default, glsc_Custom1, glsc_Custom2 };

class IGLSceneFrameHost {
 public:
  virtual ~IGLSceneFrameHost() = default;
  // The viewer's buffer: the frame puts its scene, camera, background and ambient colour into it and projects and
  // fits through it.
  virtual TGLSceneBuffer& SceneBuffer() = 0;
  // The viewer can draw: it has a rendering context.
  virtual bool HasRenderingContext() = 0;
  // The rendering context is hardware accelerated (anti-aliasing can be changed).
  virtual bool HardwareAccelerated() = 0;
  // The frame is shown on the screen.
  virtual bool FrameVisible() = 0;
  // The colour of the frame itself, around the viewer.
  virtual void SetFrameColor(TColor Color) = 0;
  // Draws the viewer again soon.
  virtual void Repaint() = 0;
  // Applies the buffer's anti-aliasing mode to the viewer.
  virtual void ApplyAntiAliasing() = 0;
  // Reads a picture file into Image (opaque RGBA); false when the file is not a picture this system reads.
  virtual bool LoadPicture(const QString& FileName, TGLTextureImage& Image) = 0;
  // The cursor over the viewer; a custom cursor that is not loaded leaves the cursor as it is.
  virtual void SetViewerCursor(TGLSceneCursor) {}
  virtual TGLSceneCursor ViewerCursor() { return glsc_Default; }
};

// How the frame is built: the facts of the machine it runs on and the command-line switches that concern it. The
// program takes them from the environment; tests give their own (machines under a hypervisor run the tests too).
struct TGLSceneFrameOptions {
  bool HypervisorDetected = false;   // the processor reports a hypervisor: no origin-arrows overlay
  bool DisableHUDSprites = false;    // "/disable_gl_hud_sprites": no origin-arrows overlay
  bool DisableAntiAliasing = false;  // "/disable_gl_antialiasing": AntiAliasing ignores writes

  // The processor's answer and the parsed command line.
  static TGLSceneFrameOptions FromEnvironment();
  // The overlay is created.
  bool OriginArrowsAllowed() const { return !HypervisorDetected && !DisableHUDSprites; }
};
