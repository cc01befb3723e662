// The 3D scene frame as a widget: the OpenGL viewer filling a panel, and the frame's logic (TGLSceneFrame) behind it.
// The widget is the frame's host: it answers whether the viewer has a rendering context and the panel is shown,
// repaints, applies anti-aliasing, colours the panel, reads background pictures, reports its resizes and the frames
// the viewer draws.
#pragma once

#include "vxGLSceneFrame.h"
#include "vxGLSceneViewer.h"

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
  void Repaint() override { FViewer->update(); }
  void ApplyAntiAliasing() override { FViewer->SetAntiAliasing(FViewer->Buffer().AntiAliasing()); }
  bool LoadPicture(const QString& FileName, TGLTextureImage& Image) override;

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  TGLSceneViewer* FViewer;
  std::unique_ptr<TGLSceneFrame> FFrame;
};
