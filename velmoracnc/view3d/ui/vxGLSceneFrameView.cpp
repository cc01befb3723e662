/*
 * Ties a viewer widget to a scene frame: the frame holds the scene and decides what input does,
 * the viewer shows it and receives the events. The constructor creates the viewer, then the frame,
 * and joins them with callbacks. Mouse, wheel and gesture events reach the frame through these
 * callbacks, as does the end of a render, each run inside CallProtected. Since the callbacks
 * capture this view and use the frame, the destructor clears them before it destroys the frame.
 */
#include "vxGLSceneFrameView.h"

#include "vxExceptionUtils.h"
#include "vxGLMaterial.h"
#include "vxGLOriginArrows.h"
#include "vxView3DLog.h"

#include <QGestureEvent>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QOpenGLContext>
#include <QPalette>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>
#include <map>

TGLSceneFrameView::TGLSceneFrameView(QWidget* Parent, const TGLSceneFrameOptions& Options) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FViewer = new TGLSceneViewer(this);
  layout->addWidget(FViewer);
  // Without this the widget would not paint its palette's Window colour, which is what
  // SetFrameColor changes.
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
  HookViewerInput();
  if (TGLOriginArrows* arrows = FFrame->OriginArrows())
    arrows->OnRenderPicture = [this](const TGLSceneBuffer& Viewer, TGLTextureImage& Picture) {
      return FViewer->RenderOffscreen(Viewer, Picture);
    };
}

namespace {

// One map serves all views, built on first use. A cursor registered here is therefore available to
// each of them.
std::map<TGLSceneCursor, QCursor>& CustomCursors() {
  static std::map<TGLSceneCursor, QCursor> cursors;
  return cursors;
}

}  // namespace

// Replaces an earlier cursor of the same key. A viewer already showing the old one keeps it until
// SetViewerCursor is called again.
void TGLSceneFrameView::SetCustomCursor(TGLSceneCursor Which, const QCursor& Cursor) {
  CustomCursors()[Which] = Cursor;
}

void TGLSceneFrameView::SetViewerCursor(TGLSceneCursor Cursor) {
  if (Cursor == glsc_Default) {
    FViewer->unsetCursor();
  } else {
    const auto found = CustomCursors().find(Cursor);
    // An unregistered cursor leaves both the viewer and FCursor as they were, so FCursor keeps
    // naming the cursor last applied.
    if (found == CustomCursors().end()) return;
    FViewer->setCursor(found->second);
  }
  FCursor = Cursor;
}

void TGLSceneFrameView::HookViewerInput() {
  // Captures nothing and is copied into each handler, so the handlers stay valid after this method
  // returns.
  auto guarded = [](const char* Where, auto&& Work) {
    CallProtected(lcView3D, Where, [&] {
      Work();
      return true;
    });
  };
  FViewer->OnMouseDown = [this, guarded](QMouseEvent* E) {
    const QPoint p = E->position().toPoint();
    guarded("TGLSceneFrameView::MouseDown",
            [&] { FFrame->GLSceneViewerMouseDown(E->buttons(), E->modifiers(), p.x(), p.y()); });
  };
  FViewer->OnMouseMove = [this, guarded](QMouseEvent* E) {
    const QPoint p = E->position().toPoint();
    guarded("TGLSceneFrameView::MouseMove",
            [&] { FFrame->GLSceneViewerMouseMove(E->buttons(), E->modifiers(), p.x(), p.y()); });
  };
  FViewer->OnMouseUp = [this, guarded](QMouseEvent*) {
    guarded("TGLSceneFrameView::MouseUp", [&] { FFrame->GLSceneViewerMouseUp(); });
  };
  FViewer->OnMouseWheel = [this, guarded](QWheelEvent* E) {
    // Qt gives the angle in eighths of a degree: one notch of a common wheel is 120, negative when
    // turned towards the user.
    guarded("TGLSceneFrameView::MouseWheel",
            [&] { FFrame->GLSceneViewerMouseWheel(E->modifiers(), E->angleDelta().y()); });
  };
  FViewer->OnGesture = [this](QEvent* E) { return ViewerGesture(E); };
}

// The event must be a QGestureEvent, as the cast is unchecked. One event may carry a pinch and a
// pan; each is offered to the frame and accepted separately, and the result is true if either was
// used.
bool TGLSceneFrameView::ViewerGesture(QEvent* Event) {
  auto* event = static_cast<QGestureEvent*>(Event);
  bool handled = false;
  CallProtected(lcView3D, "TGLSceneFrameView::Gesture", [&] {
    if (auto* pinch = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture))) {
      const QPoint at = FViewer->mapFromGlobal(pinch->centerPoint()).toPoint();
      // The frame takes a finger distance, not a factor, so the scale since the pinch began is
      // applied to a fixed reference: factor 1.0 gives the reference itself, 1.5 gives half as
      // much again.
      const int distance = int(std::lround(pinch->totalScaleFactor() * PinchReferenceDistance));
      handled = FFrame->GLSceneViewerGesture(TGLSceneFrame::GestureZoom, pinch->state() == Qt::GestureStarted, at,
                                             distance) ||
                handled;
      if (handled) event->accept(pinch);
    }
    if (auto* pan = static_cast<QPanGesture*>(event->gesture(Qt::PanGesture))) {
      // The hot spot is in screen coordinates and is mapped first; the offset is the whole
      // movement so far. A mapped spot of (100, 50) with offset (20, -5) gives (120, 45).
      const QPoint at = (FViewer->mapFromGlobal(pan->hotSpot()) + pan->offset()).toPoint();
      const bool panned =
          FFrame->GLSceneViewerGesture(TGLSceneFrame::GesturePan, pan->state() == Qt::GestureStarted, at, 0);
      if (panned) event->accept(pan);
      handled = handled || panned;
    }
    return true;
  });
  return handled;
}

TGLSceneFrameView::~TGLSceneFrameView() {
  // The frame goes first, while the viewer it draws in still exists.
  FViewer->OnAfterRender = nullptr;
  if (TGLOriginArrows* arrows = FFrame->OriginArrows()) arrows->OnRenderPicture = nullptr;
  FViewer->OnMouseDown = nullptr;
  FViewer->OnMouseMove = nullptr;
  FViewer->OnMouseUp = nullptr;
  FViewer->OnMouseWheel = nullptr;
  FViewer->OnGesture = nullptr;
  // The scene belongs to the frame, so the viewer must let go of it before the reset below. The
  // viewer itself is a child widget, deleted later by the QWidget destructor.
  FViewer->SetScene(nullptr);
  FFrame.reset();
}

bool TGLSceneFrameView::HasRenderingContext() {
  const QOpenGLContext* context = FViewer->context();
  return context && context->isValid() && FViewer->ErrorText().isEmpty();
}

// A software rasteriser is no acceleration: there a multisample picture of 8 or 16 samples a pixel costs several cores
// for every frame while the machine moves, so the scene is drawn without anti-aliasing.
bool TGLSceneFrameView::HardwareAccelerated() { return HasRenderingContext() && FViewer->HardwareRenderer(); }

void TGLSceneFrameView::SetFrameColor(TColor Color) {
  const uint32_t rgb = ColorToRGB(Color);
  QPalette p = palette();
  // Red is in the lowest byte: 0x336699 gives red 0x99, green 0x66 and blue 0x33.
  p.setColor(QPalette::Window, QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)));
  setPalette(p);
}

// Returns false and leaves Image untouched when the file cannot be read as a picture.
bool TGLSceneFrameView::LoadPicture(const QString& FileName, TGLTextureImage& Image) {
  QImage picture(FileName);
  if (picture.isNull()) return false;
  // Drawn without blending: the picture's own transparency never shows.
  picture = picture.convertToFormat(QImage::Format_RGBX8888);
  const int w = picture.width(), h = picture.height();
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
  // Copying row by row packs the pixels without depending on the stride of QImage. At width 100,
  // row 2 starts at byte 800.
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
