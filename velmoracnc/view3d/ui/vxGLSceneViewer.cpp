/*
 * Draws a scene into a framebuffer object of the viewer's own context, reads the pixels back into
 * an image and paints that image on the widget. A change reaches RequestFrame, which marks the
 * picture stale and either asks for a repaint or starts the frame timer; the paint event then
 * calls DrawFrame, which clears those marks, has RenderScene fill the target and stores the
 * picture. MakeContext has to succeed before any GL work, and it leaves the context released, so
 * drawing makes it current again. Input handlers note the time of the interaction before passing
 * the event on, because the frame period depends on it.
 */
#include "vxGLSceneViewer.h"

#include "vxGLTextPainter.h"
#include "vxView3DLog.h"

#include <QGestureEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QScreen>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// One line per frame drawn, for whoever needs to see when the view draws (QT_LOGGING_RULES="vx.view3d.frames=true").
Q_LOGGING_CATEGORY(lcView3DFrames, "vx.view3d.frames", QtWarningMsg)

// The refresh rate taken when the screen reports none.
constexpr double DefaultRefreshRate = 60;

// The context and its off-screen surface both take this format, so that the one can be made
// current on the other.
QSurfaceFormat ViewerFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  format.setDepthBufferSize(24);
  format.setStencilBufferSize(8);
  format.setAlphaBufferSize(8);
  return format;
}

// Words of the renderer names of the software rasterisers (Mesa's, and the generic one of another platform).
constexpr const char* kSoftwareRenderers[] = {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "GDI Generic"};

// Looks for the words anywhere in the name and in any case, so "Mesa llvmpipe" counts as software.
// An empty name contains none of them and counts as hardware.
bool IsSoftwareRenderer(const QString& Renderer) {
  return std::any_of(std::begin(kSoftwareRenderers), std::end(kSoftwareRenderers),
                     [&](const char* Word) { return Renderer.contains(QLatin1String(Word), Qt::CaseInsensitive); });
}

// The alpha is left out, which makes the fill in paintEvent opaque.
QColor BackgroundOf(const TGLSceneBuffer& Buffer) {
  const TGLColor& c = Buffer.BackgroundColor();
  return QColor::fromRgbF(c.r, c.g, c.b);
}

}  // namespace

TGLSceneViewer::TGLSceneViewer(QWidget* Parent) : QWidget(Parent) {
  // Every pixel is painted from the picture: nothing needs to be cleared first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // Without tracking, Qt sends moves only while a button is held, and OnMouseMove would miss
  // hovering.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Grabbed gestures arrive as QEvent::Gesture in event(), not in a handler of their own.
  grabGesture(Qt::PinchGesture);
  grabGesture(Qt::PanGesture);
  setAttribute(Qt::WA_AcceptTouchEvents);
  InstallSceneTextMeasurer();
  FFrameTimer.setSingleShot(true);
  FFrameTimer.setTimerType(Qt::PreciseTimer);
  // The flag goes up before the repaint is asked, so that changes arriving until DrawFrame clears
  // it ask for nothing more.
  connect(&FFrameTimer, &QTimer::timeout, this, [this] {
    FFrameAsked = true;
    update();
  });
}

// The order matters: the scene's notice captures this viewer, so it is removed first, through a
// scene pointer that must still be valid here. GL objects are then released while context and
// surface still exist. The disconnect keeps the context's own destruction from calling ReleaseGL
// again.
TGLSceneViewer::~TGLSceneViewer() {
  if (FBuffer.Scene()) FBuffer.Scene()->SetOnChange(nullptr);
  if (FContext) disconnect(FContext.get(), nullptr, this, nullptr);
  ReleaseGL();
  FContext.reset();
  FSurface.reset();
}

// Tries once in the viewer's life: the flag is set before the work, so after a failure later calls
// return false at once. Context and surface move into the members together and only when the
// context could be made current, so one is never set without the other. A renderer that fails to
// start still gives true; RenderScene then clears to the background.
bool TGLSceneViewer::MakeContext() {
  if (FContextTried) return FContext != nullptr;
  FContextTried = true;
  auto context = std::make_unique<QOpenGLContext>();
  context->setFormat(ViewerFormat());
  context->setShareContext(QOpenGLContext::globalShareContext());
  if (screen()) context->setScreen(screen());
  auto surface = std::make_unique<QOffscreenSurface>(screen());
  surface->setFormat(ViewerFormat());
  surface->create();
  if (!context->create() || !surface->isValid() || !context->makeCurrent(surface.get())) {
    FErrorText = QStringLiteral("no OpenGL context can be made");
    qCWarning(lcView3D) << "3D viewer:" << FErrorText;
    return false;
  }
  FContext = std::move(context);
  FSurface = std::move(surface);
  QOpenGLFunctions* f = FContext->functions();
  auto text = [&](GLenum Name) {
    const auto* s = reinterpret_cast<const char*>(f->glGetString(Name));
    return s ? QString::fromLatin1(s) : QString();
  };
  FVersionText = QStringLiteral("%1 | %2 | %3").arg(text(GL_VENDOR), text(GL_RENDERER), text(GL_VERSION));
  FHardwareRenderer = !IsSoftwareRenderer(text(GL_RENDERER));
  FErrorText.clear();
  // Needs the context current, which the successful makeCurrent above has left it.
  if (!FRenderer.Initialize(&FErrorText)) qCWarning(lcView3D) << "3D viewer:" << FErrorText;
  connect(FContext.get(), &QOpenGLContext::aboutToBeDestroyed, this, &TGLSceneViewer::ReleaseGL, Qt::UniqueConnection);
  FContext->doneCurrent();
  return true;
}

// Framebuffers and renderer resources belong to the context, so it is made current before they are
// deleted. With no context there is nothing to release.
void TGLSceneViewer::ReleaseGL() {
  if (!FContext || !FSurface) return;
  makeCurrent();
  FMultisample.reset();
  FTarget.reset();
  FRenderer.Release();
  FOffscreenRenderer.Release();
  doneCurrent();
}

void TGLSceneViewer::makeCurrent() {
  if (FContext && FSurface) FContext->makeCurrent(FSurface.get());
}

void TGLSceneViewer::doneCurrent() {
  if (FContext) FContext->doneCurrent();
}

unsigned TGLSceneViewer::defaultFramebufferObject() const { return FTarget ? FTarget->handle() : 0; }

void TGLSceneViewer::SetScene(TGLScene* Value) {
  // Unhooking the old scene comes before hooking the new one, so setting the same scene again
  // still leaves it hooked.
  if (FBuffer.Scene()) FBuffer.Scene()->SetOnChange(nullptr);
  FBuffer.SetScene(Value);
  if (Value) Value->SetOnChange([this] { RequestFrame(); });
  RequestFrame();
}

void TGLSceneViewer::SetAntiAliasing(TGLAntiAliasing Mode) {
  FBuffer.SetAntiAliasing(Mode);
  RequestFrame();
}

// At 60 Hz the period is 16,666,667 ns. A software renderer left alone gets the longer of that and
// 200 ms, so 200,000,000 ns; within InteractionHoldMs of an input it gets the screen's period
// again.
qint64 TGLSceneViewer::FramePeriodNs() const {
  const QScreen* s = screen();
  const double rate = s && s->refreshRate() > 0 ? s->refreshRate() : DefaultRefreshRate;
  const qint64 screenPeriod = qint64(std::llround(1e9 / rate));
  const bool interacting = FLastInteraction.isValid() && FLastInteraction.elapsed() < InteractionHoldMs;
  if (!FContext || FHardwareRenderer || interacting) return screenPeriod;
  return std::max(screenPeriod, qint64(SoftwareFramePeriodMs) * 1000000);
}

void TGLSceneViewer::RequestFrame() {
  // A change made while drawing is in the frame being drawn.
  if (FDrawing) return;
  FPictureStale = true;
  // A hidden viewer draws when it is shown; a frame asked for or waiting already shows this change too.
  if (FFrameAsked || FFrameTimer.isActive() || !isVisible()) return;
  // Before the first frame the elapsed time counts as the largest value, so the wait is negative
  // and the frame is asked for at once.
  const qint64 sinceLast = FLastFrame.isValid() ? FLastFrame.nsecsElapsed() : std::numeric_limits<qint64>::max();
  const qint64 wait = FramePeriodNs() - sinceLast;
  if (wait <= 0) {
    FFrameAsked = true;
    update();
  } else {
    // Rounds up to whole milliseconds so that the timer does not end before the period does: 10 ms
    // after a frame at 60 Hz, 6,666,667 ns are left and the timer runs 7 ms.
    FFrameTimer.start(int((wait + 999999) / 1000000));
  }
}

void TGLSceneViewer::showEvent(QShowEvent* Event) {
  // Shown, the widget paints at once; what changed while it was hidden asked for no frame.
  FPictureStale = true;
  FFrameAsked = false;
  FFrameTimer.stop();
  MakeContext();
  QWidget::showEvent(Event);
}

// A repaint still pending may never come to a hidden widget; a flag left set would make
// RequestFrame drop later changes.
void TGLSceneViewer::hideEvent(QHideEvent* Event) {
  FFrameAsked = false;
  FFrameTimer.stop();
  QWidget::hideEvent(Event);
}

void TGLSceneViewer::resizeEvent(QResizeEvent* Event) {
  FBuffer.Resize(width(), height());
  FPictureStale = true;
  QWidget::resizeEvent(Event);
}

// Device pixels, cut to whole numbers and at least 1 so that a framebuffer can be made: a width of
// 801 at ratio 1.25 gives 1001. The paint event compares with this size, so a changed pixel ratio
// also draws a new frame.
QSize TGLSceneViewer::PixelSize() const {
  const double ratio = devicePixelRatioF();
  return QSize(std::max(1, int(width() * ratio)), std::max(1, int(height() * ratio)));
}

void TGLSceneViewer::paintEvent(QPaintEvent*) {
  // Only a change draws a new frame; any other repaint (a panel over the view, an expose) shows the last one again.
  if (FPictureStale || FPicture.isNull() || FPicture.size() != PixelSize()) DrawFrame();
  QPainter painter(this);
  if (FPicture.isNull())
    painter.fillRect(rect(), BackgroundOf(FBuffer));
  else
    painter.drawImage(QPoint(0, 0), FPicture);
}

// Ignores the pacing and works on a hidden viewer too. The frame counts like any other: it
// replaces the stored picture and restarts the period.
QImage TGLSceneViewer::grabFramebuffer() {
  if (!MakeContext()) return {};
  DrawFrame();
  return FPicture;
}

// Runs from the paint event or from grabFramebuffer. The marks are cleared before drawing, so a
// change made by OnAfterRender, which runs once FDrawing is down again, marks the new picture
// stale and asks for another frame.
void TGLSceneViewer::DrawFrame() {
  FFrameAsked = false;
  FFrameTimer.stop();
  FPictureStale = false;
  if (!MakeContext()) {
    FPicture = QImage();
    return;
  }
  FLastFrame.start();
  ++FFramesDrawn;
  qCDebug(lcView3DFrames) << "frame" << FFramesDrawn;
  makeCurrent();
  const QSize pixels = PixelSize();
  if (!FTarget || FTarget->size() != pixels) {
    FTarget.reset();
    QOpenGLFramebufferObjectFormat f;
    f.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    FTarget = std::make_unique<QOpenGLFramebufferObject>(pixels, f);
  }
  // RenderScene draws into whatever is bound when there is no anti-aliasing, so the target has to
  // be bound before it.
  FTarget->bind();
  FDrawing = true;
  const bool drawn = RenderScene();
  FDrawing = false;
  // The picture as stored, top row first; its alpha is not shown (the view is opaque).
  QOpenGLFunctions* f = FContext->functions();
  QImage picture(pixels, QImage::Format_RGBX8888);
  // Bound again so that the read does not depend on what the rendering left bound.
  f->glBindFramebuffer(GL_FRAMEBUFFER, FTarget->handle());
  f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
  f->glReadPixels(0, 0, pixels.width(), pixels.height(), GL_RGBA, GL_UNSIGNED_BYTE, picture.bits());
  // The GL returns the bottom row first, hence the flip.
  FPicture = picture.mirrored().convertToFormat(QImage::Format_RGB32);
  // With the ratio set, the picture drawn at the origin covers the widget in its logical units.
  FPicture.setDevicePixelRatio(devicePixelRatioF());
  // The context is still current here, so the handler may use the GL.
  if (drawn && OnAfterRender) OnAfterRender();
  doneCurrent();
}

// Expects the context current and FTarget bound. With samples it draws into FMultisample and
// resolves into FTarget; without, straight into FTarget.
bool TGLSceneViewer::RenderScene() {
  // Qt holds back resize events of a hidden widget, so a grabbed frame could otherwise use an old
  // size.
  FBuffer.Resize(width(), height());
  const double ratio = devicePixelRatioF();
  const QSize pixels = PixelSize();
  if (!FRenderer.IsInitialized()) {
    QOpenGLFunctions* f = FContext->functions();
    f->glClearColor(FBuffer.BackgroundColor().r, FBuffer.BackgroundColor().g, FBuffer.BackgroundColor().b, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    return false;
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
    QOpenGLExtraFunctions* x = FContext->extraFunctions();
    x->glBindFramebuffer(GL_READ_FRAMEBUFFER, FMultisample->handle());
    x->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
    // Copying between rectangles of equal size resolves the samples into one colour per pixel.
    // Depth is not copied, as only the colour is read later.
    x->glBlitFramebuffer(0, 0, pixels.width(), pixels.height(), 0, 0, pixels.width(), pixels.height(),
                         GL_COLOR_BUFFER_BIT, GL_NEAREST);
    x->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
  } else {
    FMultisample.reset();
    FRenderer.Render(FBuffer, pixels.width(), pixels.height(), ratio);
  }
  return true;
}

// Checks that the current context is this viewer's, since the renderer's GL objects live there. It
// draws into a temporary framebuffer at a pixel ratio of 1 and may run in the middle of the
// viewer's own frame.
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
  // The release binds the context's own framebuffer, not the viewer's target, so the target is
  // bound again for the frame in progress.
  context()->functions()->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
  // Packed rows without padding, 4 bytes per pixel: 640 by 480 takes 1,228,800 bytes. The product
  // is formed in size_t so that a large picture does not overflow int.
  std::vector<uint8_t> rgba(size_t(size.width()) * size_t(size.height()) * 4);
  for (int y = 0; y < size.height(); ++y)
    std::memcpy(&rgba[size_t(y) * size_t(size.width()) * 4], image.constScanLine(y), size_t(size.width()) * 4);
  return Picture.Assign(size.width(), size.height(), std::move(rgba));
}

// The interaction is noted before the handler runs, so a frame the handler asks for is already
// paced at the screen's rate.
void TGLSceneViewer::mousePressEvent(QMouseEvent* Event) {
  Interacted();
  if (OnMouseDown) OnMouseDown(Event);
}

void TGLSceneViewer::mouseMoveEvent(QMouseEvent* Event) {
  // A move without a button held only hovers: the view stays.
  if (Event->buttons() != Qt::NoButton) Interacted();
  if (OnMouseMove) OnMouseMove(Event);
}

void TGLSceneViewer::mouseReleaseEvent(QMouseEvent* Event) {
  Interacted();
  if (OnMouseUp) OnMouseUp(Event);
}

// Without a handler the base class gets the event and leaves it to the parent.
void TGLSceneViewer::wheelEvent(QWheelEvent* Event) {
  Interacted();
  if (OnMouseWheel) {
    OnMouseWheel(Event);
    Event->accept();
  } else {
    QWidget::wheelEvent(Event);
  }
}

// A gesture counts as interaction even when no handler takes it; one not handled goes on to
// QWidget.
bool TGLSceneViewer::event(QEvent* Event) {
  if (Event->type() == QEvent::Gesture) Interacted();
  if (Event->type() == QEvent::Gesture && OnGesture && OnGesture(Event)) return true;
  return QWidget::event(Event);
}
