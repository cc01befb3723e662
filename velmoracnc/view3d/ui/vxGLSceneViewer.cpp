#include "vxGLSceneViewer.h"

#include "vxGLTextPainter.h"
#include "vxView3DLog.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

TGLSceneViewer::TGLSceneViewer(QWidget* Parent) : QOpenGLWidget(Parent) {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  format.setDepthBufferSize(24);
  format.setStencilBufferSize(8);
  format.setAlphaBufferSize(8);
  setFormat(format);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  grabGesture(Qt::PinchGesture);
  grabGesture(Qt::PanGesture);
  setAttribute(Qt::WA_AcceptTouchEvents);
  InstallSceneTextMeasurer();
}

TGLSceneViewer::~TGLSceneViewer() {
  if (FBuffer.Scene()) FBuffer.Scene()->SetOnChange(nullptr);
  // The base class destroys the context after this object's members are gone: release now and let go of its signal.
  if (context()) disconnect(context(), nullptr, this, nullptr);
  ReleaseGL();
}

void TGLSceneViewer::ReleaseGL() {
  if (!context()) return;
  makeCurrent();
  FMultisample.reset();
  FRenderer.Release();
  FOffscreenRenderer.Release();
  doneCurrent();
}

void TGLSceneViewer::SetScene(TGLScene* Value) {
  if (FBuffer.Scene()) FBuffer.Scene()->SetOnChange(nullptr);
  FBuffer.SetScene(Value);
  if (Value) Value->SetOnChange([this] { update(); });
  update();
}

void TGLSceneViewer::SetAntiAliasing(TGLAntiAliasing Mode) {
  FBuffer.SetAntiAliasing(Mode);
  update();
}

void TGLSceneViewer::initializeGL() {
  QOpenGLFunctions* f = context()->functions();
  auto text = [&](GLenum Name) {
    const auto* s = reinterpret_cast<const char*>(f->glGetString(Name));
    return s ? QString::fromLatin1(s) : QString();
  };
  FVersionText = QStringLiteral("%1 | %2 | %3").arg(text(GL_VENDOR), text(GL_RENDERER), text(GL_VERSION));
  FErrorText.clear();
  if (!FRenderer.Initialize(&FErrorText)) qCWarning(lcView3D) << "3D viewer:" << FErrorText;
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &TGLSceneViewer::ReleaseGL, Qt::UniqueConnection);
}

void TGLSceneViewer::resizeGL(int Width, int Height) { FBuffer.Resize(Width, Height); }

void TGLSceneViewer::paintGL() {
  FBuffer.Resize(width(), height());
  const double ratio = devicePixelRatioF();
  const QSize pixels(std::max(1, int(width() * ratio)), std::max(1, int(height() * ratio)));
  if (!FRenderer.IsInitialized()) {
    QOpenGLFunctions* f = context()->functions();
    f->glClearColor(FBuffer.BackgroundColor().r, FBuffer.BackgroundColor().g, FBuffer.BackgroundColor().b, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  const int samples = TGLSceneBuffer::SampleCount(FBuffer.AntiAliasing());
  if (samples > 0) {
    if (!FMultisample || FMultisample->size() != pixels || FMultisample->format().samples() != samples) {
      QOpenGLFramebufferObjectFormat f;
      f.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
      f.setSamples(samples);
      FMultisample = std::make_unique<QOpenGLFramebufferObject>(pixels, f);
    }
    FMultisample->bind();
    FRenderer.Render(FBuffer, pixels.width(), pixels.height(), ratio);
    QOpenGLExtraFunctions* x = context()->extraFunctions();
    x->glBindFramebuffer(GL_READ_FRAMEBUFFER, FMultisample->handle());
    x->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
    x->glBlitFramebuffer(0, 0, pixels.width(), pixels.height(), 0, 0, pixels.width(), pixels.height(),
                         GL_COLOR_BUFFER_BIT, GL_NEAREST);
    x->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
  } else {
    FMultisample.reset();
    FRenderer.Render(FBuffer, pixels.width(), pixels.height(), ratio);
  }
  if (OnAfterRender) OnAfterRender();
}

bool TGLSceneViewer::RenderOffscreen(const TGLSceneBuffer& Buffer, TGLTextureImage& Picture) {
  QOpenGLContext* current = QOpenGLContext::currentContext();
  if (!current || current != context() || !FRenderer.IsInitialized()) return false;
  if (!FOffscreenRenderer.IsInitialized() && !FOffscreenRenderer.Initialize()) return false;
  const QSize size(std::max(1, Buffer.Width()), std::max(1, Buffer.Height()));
  QOpenGLFramebufferObjectFormat format;
  format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
  format.setSamples(TGLSceneBuffer::SampleCount(Buffer.AntiAliasing()));
  QOpenGLFramebufferObject target(size, format);
  if (!target.isValid()) return false;
  target.bind();
  FOffscreenRenderer.Render(Buffer, size.width(), size.height(), 1);
  // toImage resolves a multisample picture itself.
  const QImage image = target.toImage(true).convertToFormat(QImage::Format_RGBA8888);
  target.release();
  context()->functions()->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
  std::vector<uint8_t> rgba(size_t(size.width()) * size_t(size.height()) * 4);
  for (int y = 0; y < size.height(); ++y)
    std::memcpy(&rgba[size_t(y) * size_t(size.width()) * 4], image.constScanLine(y), size_t(size.width()) * 4);
  return Picture.Assign(size.width(), size.height(), std::move(rgba));
}

void TGLSceneViewer::mousePressEvent(QMouseEvent* Event) {
  if (OnMouseDown) OnMouseDown(Event);
}

void TGLSceneViewer::mouseMoveEvent(QMouseEvent* Event) {
  if (OnMouseMove) OnMouseMove(Event);
}

void TGLSceneViewer::mouseReleaseEvent(QMouseEvent* Event) {
  if (OnMouseUp) OnMouseUp(Event);
}

void TGLSceneViewer::wheelEvent(QWheelEvent* Event) {
  if (OnMouseWheel) {
    OnMouseWheel(Event);
    Event->accept();
  } else {
    QOpenGLWidget::wheelEvent(Event);
  }
}

bool TGLSceneViewer::event(QEvent* Event) {
  if (Event->type() == QEvent::Gesture && OnGesture && OnGesture(Event)) return true;
  return QOpenGLWidget::event(Event);
}
