#include "vxGLSceneFrameView.h"

#include "vxExceptionUtils.h"
#include "vxGLMaterial.h"
#include "vxView3DLog.h"

#include <QImage>
#include <QOpenGLContext>
#include <QPalette>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cstring>

TGLSceneFrameView::TGLSceneFrameView(QWidget* Parent, const TGLSceneFrameOptions& Options) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FViewer = new TGLSceneViewer(this);
  layout->addWidget(FViewer);
  setAutoFillBackground(true);
  FFrame = std::make_unique<TGLSceneFrame>(this, Options);
  FViewer->SetScene(&FFrame->Scene());
  FViewer->SetCamera(FFrame->Objects().Camera);
  FViewer->OnAfterRender = [this] {
    CallProtected(lcView3D, "TGLSceneFrameView::AfterRender", [this] {
      FFrame->GLSceneViewerAfterRender();
      return true;
    });
  };
}

TGLSceneFrameView::~TGLSceneFrameView() {
  // The frame goes first, while the viewer it draws in still exists.
  FViewer->OnAfterRender = nullptr;
  FViewer->SetScene(nullptr);
  FFrame.reset();
}

bool TGLSceneFrameView::HasRenderingContext() {
  const QOpenGLContext* context = FViewer->context();
  return context && context->isValid() && FViewer->ErrorText().isEmpty();
}

// Any context that draws the scene counts: anti-aliasing is done in a multisample picture, which software renderers
// offer too.
bool TGLSceneFrameView::HardwareAccelerated() { return HasRenderingContext(); }

void TGLSceneFrameView::SetFrameColor(TColor Color) {
  const uint32_t rgb = ColorToRGB(Color);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)));
  setPalette(p);
}

bool TGLSceneFrameView::LoadPicture(const QString& FileName, TGLTextureImage& Image) {
  QImage picture(FileName);
  if (picture.isNull()) return false;
  // Drawn without blending: the picture's own transparency never shows.
  picture = picture.convertToFormat(QImage::Format_RGBX8888);
  const int w = picture.width(), h = picture.height();
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y) std::memcpy(&rgba[size_t(y) * size_t(w) * 4], picture.constScanLine(y), size_t(w) * 4);
  return Image.Assign(w, h, std::move(rgba));
}

void TGLSceneFrameView::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // The viewer fills the frame: its buffer takes the new size now, so the background is built to it at once.
  FViewer->Buffer().Resize(Event->size().width(), Event->size().height());
  CallProtected(lcView3D, Q_FUNC_INFO, [this] {
    FFrame->Resizing();
    return true;
  });
}
