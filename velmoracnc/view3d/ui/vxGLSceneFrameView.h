// The 3D scene frame as a widget: the OpenGL viewer filling a panel, and the frame's logic (TGLSceneFrame) behind it.
// The widget is the frame's host: it answers whether the viewer has a rendering context and the panel is shown,
// repaints, applies anti-aliasing, colours the panel, reads background pictures, reports its resizes and the frames
// the viewer draws.
#pragma once

#include "vxGLSceneFrame.h"
#include "vxGLSceneViewer.h"

#include <QCursor>
#include <QWidget>

#include <memory>

class TGLSceneFrameView : public QWidget, public IGLSceneFrameHost {
  Q_OBJECT

 public:
  explicit TGLSceneFrameView(QWidget* Parent = nullptr,
                             const TGLSceneFrameOptions& Options = TGLSceneFrameOptions::FromEnvironment());
  ~TGLSceneFrameView() override;

  TGLSceneFrame& Frame() const { return *FFrame; }
  TGLSceneViewer& Viewer() const { return *FViewer; }

  // ---- IGLSceneFrameHost ----
  TGLSceneBuffer& SceneBuffer() override { return FViewer->Buffer(); }
  bool HasRenderingContext() override;
  bool HardwareAccelerated() override;
  bool FrameVisible() override { return isVisible(); }
  void SetFrameColor(TColor Color) override;
  void Repaint() override { FViewer->RequestFrame(); }
  void ApplyAntiAliasing() override { FViewer->SetAntiAliasing(FViewer->Buffer().AntiAliasing()); }
  bool LoadPicture(const QString& FileName, TGLTextureImage& Image) override;
  void SetViewerCursor(TGLSceneCursor Cursor) override;
  TGLSceneCursor ViewerCursor() override { return FCursor; }

  // The program's custom cursors, loaded at start-up (glsc_Custom1, glsc_Custom2); until one is set, asking for it
  // leaves the cursor as it is.
  static void SetCustomCursor(TGLSceneCursor Which, const QCursor& Cursor);

  // The finger distance a pinch gesture reports at a scale factor of 1, pixels.
  static constexpr double PinchReferenceDistance = 200;

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void HookViewerInput();
  bool ViewerGesture(QEvent* Event);

  TGLSceneViewer* FViewer;
  TGLSceneCursor FCursor = glsc_Default;
  std::unique_ptr<TGLSceneFrame> FFrame;
};
