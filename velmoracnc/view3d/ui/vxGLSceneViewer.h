// The OpenGL viewer of a scene: a widget that draws its buffer's scene when the scene sends a change notice or the
// widget is shown or resized, and hands its mouse, wheel and gesture events to whoever set the handlers (the scene
// frame).
//
// The scene is drawn off screen, in a context of the viewer's own, and the widget paints the picture as a plain
// image. So the window that embeds the viewer stays a plain window: a label that changes costs a copy of the label
// only, never a new composition of the whole window through OpenGL (with a software renderer, that composition cost
// more than every other part of a refresh), and the panels over the view paint over the picture as over any widget.
//
// Frames are paced: a change asks for a frame (RequestFrame), which is drawn at once when the last one is at least one
// refresh period of the screen old, else when that period is over; any number of changes meanwhile make one frame.
// A change made while a frame is drawn (by the render hooks, which run before the tree is walked) is in that frame
// and asks for no other: a view that nothing moves draws nothing, and a repaint of the widget for another reason (a
// panel over it, an expose) shows the last picture again. Each frame drawn is counted (FramesDrawn) and logged in the
// category "vx.view3d.frames" at debug level.
//
// On a software renderer (llvmpipe and its kind) a frame of a machine costs many milliseconds of CPU, so a stream of
// changes that the operator does not drive (the machine moving during a job) is drawn at most every
// SoftwareFramePeriodMs there; while the operator handles the view (a button held over it, the wheel, a gesture, and
// InteractionHoldMs after), and always on a hardware renderer, the period is the screen's.
//
// The context is a compatibility one, so that lines of 1 and 2 pixels draw as they are asked. Anti-aliasing is done in
// an off-screen multisample picture that is resolved into the frame's picture, so that it can be changed at any time.
#pragma once

#include "vxGLRenderer.h"
#include "vxGLSceneBuffer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class TGLTextureImage;

class TGLSceneViewer : public QWidget {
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
  // Draws the scene again: at once, or once the screen's refresh period since the last frame is over.
  void RequestFrame();
  // Frames drawn since the viewer was made.
  uint64_t FramesDrawn() const { return FFramesDrawn; }
  // The least time between two frames: one refresh period of the viewer's screen, or SoftwareFramePeriodMs on a
  // software renderer while the operator does not handle the view.
  qint64 FramePeriodNs() const;
  static constexpr int SoftwareFramePeriodMs = 200;
  static constexpr int InteractionHoldMs = 1000;
  // The reason the viewer cannot draw (empty while it can).
  const QString& ErrorText() const { return FErrorText; }
  // The GL strings of the context (vendor, renderer, version), filled once it exists.
  const QString& GLVersionText() const { return FVersionText; }
  // The context draws in hardware: its renderer is none of the software rasterisers (false before the context exists).
  bool HardwareRenderer() const { return FHardwareRenderer; }
  const TGLRenderer& Renderer() const { return FRenderer; }
  // With the viewer's context current (while it draws, or after makeCurrent): renders another buffer's scene off
  // screen, with the buffer's size, anti-aliasing and background alpha, into Picture (RGBA, top row first). False
  // when the viewer cannot draw.
  bool RenderOffscreen(const TGLSceneBuffer& Buffer, TGLTextureImage& Picture);

  // The viewer's rendering context: made when the viewer is first shown; null before, or when none could be made.
  QOpenGLContext* context() const { return FContext.get(); }
  // Makes the viewer's context current (on its off-screen surface), and releases it.
  void makeCurrent();
  void doneCurrent();
  // The framebuffer that holds the frame's picture (0 before the first frame).
  unsigned defaultFramebufferObject() const;
  // Draws a frame now and returns its picture (the widget's pixels; a null image when the viewer cannot draw).
  QImage grabFramebuffer();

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
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  bool event(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

 private:
  bool MakeContext();  // once: the context, its surface and the renderer; false when the viewer cannot draw
  void ReleaseGL();
  void DrawFrame();    // a frame into FPicture, counted
  bool RenderScene();  // false when the renderer could not start: only the background is cleared
  QSize PixelSize() const;

  TGLSceneBuffer FBuffer;
  TGLRenderer FRenderer;
  TGLRenderer FOffscreenRenderer;  // other scenes than the viewer's own keep their geometry apart
  std::unique_ptr<QOpenGLContext> FContext;
  std::unique_ptr<QOffscreenSurface> FSurface;
  std::unique_ptr<QOpenGLFramebufferObject> FTarget;       // the frame's picture
  std::unique_ptr<QOpenGLFramebufferObject> FMultisample;  // drawn here first when anti-aliased
  bool FContextTried = false;
  QImage FPicture;            // the last frame, as the widget paints it
  bool FPictureStale = true;  // the scene changed since FPicture was drawn
  QString FErrorText;
  QString FVersionText;
  bool FHardwareRenderer = false;
  void Interacted() { FLastInteraction.start(); }

  QElapsedTimer FLastFrame;        // started when the last frame was drawn
  QElapsedTimer FLastInteraction;  // started at the operator's last input that moves the view
  QTimer FFrameTimer;              // a frame asked for within the refresh period waits for its end here
  bool FFrameAsked = false;        // a repaint for a new frame was asked and is not done yet
  bool FDrawing = false;           // the scene is being drawn: its changes are in this frame
  uint64_t FFramesDrawn = 0;
};
