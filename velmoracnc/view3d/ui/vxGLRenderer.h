// Draws a scene graph with OpenGL (a compatibility context of version 2.1 or later, so that lines of any width and
// stipple patterns are drawn as the scene asks).
//
// One pass per frame: the render hooks of the scene are called first; then the HUD objects that come before anything
// else of the scene in its tree (a backdrop, such as a background picture); the opaque surfaces, the lines and points,
// the flat texts, the transparent surfaces (farthest first, without depth writes) and last the other HUD objects in
// window pixels. Surfaces are lit per pixel by up to eight lights with the materials' front and back colours, each draw
// by a shader program built for what it uses (vxGLShaderPrograms.h). The geometry of
// every object is uploaded into buffers once per change of its structure (StructureRevision) and reused until then;
// pictures and painted texts are uploaded once per change too.
#pragma once

#include "vxGLSceneBuffer.h"

#include <QString>

#include <memory>

class TGLRendererPrivate;
class TGLShaderPrograms;

class TGLRenderer {
 public:
  TGLRenderer();
  ~TGLRenderer();
  TGLRenderer(const TGLRenderer&) = delete;
  TGLRenderer& operator=(const TGLRenderer&) = delete;

  // With the context current: compiles the shaders. False with the reason when the context cannot draw the scene.
  bool Initialize(QString* ErrorText = nullptr);
  bool IsInitialized() const;
  // With the context current and the target framebuffer bound: draws the buffer's scene into Width x Height device
  // pixels; PixelRatio device pixels make one pixel of the buffer (HUD positions and line widths are in the latter).
  void Render(const TGLSceneBuffer& Buffer, int Width, int Height, double PixelRatio);
  // With the context current: frees every GL object.
  void Release();

  // Buffers and textures held (for tests): geometry uploads so far, and the objects whose geometry is held now.
  uint64_t GeometryUploads() const;
  int CachedGeometries() const;
  // The shader programs built (for tests).
  const TGLShaderPrograms& Programs() const;

 private:
  std::unique_ptr<TGLRendererPrivate> d;
};
