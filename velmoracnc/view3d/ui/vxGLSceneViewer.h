// The OpenGL viewer of a scene: a widget that draws its buffer's scene whenever the scene sends a change notice or
// the widget is shown or resized, and hands its mouse, wheel and gesture events to whoever set the handlers (the
// scene frame).
//
// The surface asks for a compatibility context, so that lines of 1 and 2 pixels draw as they are asked. Anti-aliasing
// is done in an off-screen multisample picture that is copied to the widget, so that it can be changed at any time.
#pragma once

#include "vxGLRenderer.h"
#include "vxGLSceneBuffer.h"

#include <QImage>
#include <QOpenGLWidget>

#include <functional>
#include <memory>

class QOpenGLFramebufferObject;
class TGLTextureImage;

class TGLSceneViewer : public QOpenGLWidget {
  Q_OBJECT

 public:
  explicit TGLSceneViewer(QWidget* Parent = nullptr);
  ~TGLSceneViewer() override;

  // The viewer shows Scene through Camera (the scene's current camera when none is set); the viewer takes over the
  // scene's change notice.
  void SetScene(TGLScene* Scene);
  TGLScene* Scene() const { return FBuffer.Scene(); }
  void SetCamera(TGLCamera* Camera) { FBuffer.SetCamera(Camera); }
  TGLSceneBuffer& Buffer() { return FBuffer; }
  const TGLSceneBuffer& Buffer() const { return FBuffer; }
  // Samples per pixel of the anti-aliasing mode; takes effect at the next frame.
  void SetAntiAliasing(TGLAntiAliasing Mode);
  // The reason the viewer cannot draw (empty while it can).
  const QString& ErrorText() const { return FErrorText; }
  // The GL strings of the context (vendor, renderer, version), filled once it exists.
  const QString& GLVersionText() const { return FVersionText; }
  const TGLRenderer& Renderer() const { return FRenderer; }
  // With the viewer's context current (while it draws, or after makeCurrent): renders another buffer's scene off
  // screen, with the buffer's size, anti-aliasing and background alpha, into Picture (RGBA, top row first). False
  // when the viewer cannot draw.
  bool RenderOffscreen(const TGLSceneBuffer& Buffer, TGLTextureImage& Picture);

  // Event handlers (the scene frame sets them). Pixel positions are the widget's, Y down.
  std::function<void(QMouseEvent* Event)> OnMouseDown;
  std::function<void(QMouseEvent* Event)> OnMouseMove;
  std::function<void(QMouseEvent* Event)> OnMouseUp;
  std::function<void(QWheelEvent* Event)> OnMouseWheel;
  // Touch gestures (pinch and pan); true when handled.
  std::function<bool(QEvent* Event)> OnGesture;
  // After every frame drawn.
  std::function<void()> OnAfterRender;

 protected:
  void initializeGL() override;
  void resizeGL(int Width, int Height) override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  bool event(QEvent* Event) override;

 private:
  void ReleaseGL();

  TGLSceneBuffer FBuffer;
  TGLRenderer FRenderer;
  TGLRenderer FOffscreenRenderer;  // other scenes than the viewer's own keep their geometry apart
  std::unique_ptr<QOpenGLFramebufferObject> FMultisample;
  QString FErrorText;
  QString FVersionText;
};
