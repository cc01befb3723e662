// The 3D view's mouse, wheel and gesture input, through the viewer widget as the window system delivers it.
#include "SceneViewFixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Delivers one mouse event directly to the widget. sendEvent returns after the handlers have run,
// so a test can check the result at once. Button is the one that caused the event and Buttons are
// those held after it: a press names its button in both, a move only in Buttons, a release only in
// Button.
void SendMouse(QWidget* W, QEvent::Type Type, QPoint At, Qt::MouseButton Button, Qt::MouseButtons Buttons,
               Qt::KeyboardModifiers Keys) {
  QMouseEvent e(Type, QPointF(At), W->mapToGlobal(QPointF(At)), Button, Buttons, Keys);
  QApplication::sendEvent(W, &e);
}

// A press at From, a move to To with the button held (or a plain move without a button), and the release.
void Drag(QWidget* W, QPoint From, QPoint To, Qt::MouseButton Button, Qt::KeyboardModifiers Keys) {
  if (Button != Qt::NoButton)
    SendMouse(W, QEvent::MouseButtonPress, From, Button, Button, Keys);
  else
    SendMouse(W, QEvent::MouseMove, From, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  SendMouse(W, QEvent::MouseMove, To, Qt::NoButton, Button, Keys);
  if (Button != Qt::NoButton) SendMouse(W, QEvent::MouseButtonRelease, To, Button, Qt::NoButton, Keys);
}

// Delta is passed as the angle, in Qt's eighths of a degree, so 120 is one notch of 15 degrees.
// The pixel delta stays empty, as with an ordinary mouse wheel.
void Wheel(QWidget* W, int Delta, Qt::KeyboardModifiers Keys) {
  const QPointF at(100, 100);
  QWheelEvent e(at, W->mapToGlobal(at), QPoint(), QPoint(0, Delta), Qt::NoButton, Keys, Qt::NoScrollPhase, false);
  QApplication::sendEvent(W, &e);
}

struct TCameraState {
  float Distance;
  glm::vec3 Camera;
  glm::vec3 Target;
  float MarkerScale;
};

// Copies the values out, so the state taken before an input does not change when the camera moves.
TCameraState State(const TGLSceneFrame& F) {
  const TGLSceneFrameObjects& o = F.Objects();
  return {o.Camera->DistanceToTarget(), o.Camera->AbsolutePosition(), o.CameraTarget->AbsolutePosition(),
          o.MCSOriginArrows->Scale().x};
}

enum TExpect { ex_Zoom, ex_Rotate, ex_Pan, ex_Still };

// Factor is read only for ex_Zoom: below 1 the camera comes closer, above 1 it moves away. The
// other cases pass 1.
struct TInputCase {
  const char* Name;
  std::function<void(TSceneViewFixture&)> Input;
  TExpect Expect;
  double Factor;  // of the distance, for a zoom
};

}  // namespace

TEST(SceneInput, MouseWheelAndGesturesMoveTheCameraAsAsked) {
  const TInputCase cases[] = {
      {"wheel notch forward", [](TSceneViewFixture& s) { Wheel(&s.View->Viewer(), 120, Qt::NoModifier); }, ex_Zoom,
       1 / 1.3},
      {"wheel notch forward with Shift", [](TSceneViewFixture& s) { Wheel(&s.View->Viewer(), 120, Qt::ShiftModifier); },
       ex_Zoom, 1 / 1.1},
      {"Ctrl and 120 px down, no button",
       [](TSceneViewFixture& s) {
         // Moving 120 px down zooms out by 1.3, the inverse of one wheel notch forward.
         Drag(&s.View->Viewer(), {300, 200}, {300, 320}, Qt::NoButton, Qt::ControlModifier);
       },
       ex_Zoom, 1.3},
      {"Shift+Ctrl left drag rotates",
       [](TSceneViewFixture& s) {
         Drag(&s.View->Viewer(), {300, 200}, {340, 230}, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
       },
       ex_Rotate, 1},
      {"right drag pans",
       [](TSceneViewFixture& s) {
         Drag(&s.View->Viewer(), {300, 200}, {340, 230}, Qt::RightButton, Qt::NoModifier);
       },
       ex_Pan, 1},
      {"right drag under FollowTool stays",
       [](TSceneViewFixture& s) {
         // The state before was already taken when this runs, so the case also shows that
         // switching FollowTool on does not itself move the camera.
         s.F().SetFollowTool(true);
         Drag(&s.View->Viewer(), {300, 200}, {340, 230}, Qt::RightButton, Qt::NoModifier);
       },
       ex_Still, 1},
      {"pinch spreading by 120 zooms in once, the same distance again does nothing",
       [](TSceneViewFixture& s) {
         TGLSceneFrame& f = s.F();
         // The gesture begins with the fingers 200 apart. Spreading to 320 is a change of 120,
         // which gives the same 1 / 1.3 as a wheel notch. The repeated 320 is a change of 0 and is
         // reported as not handled.
         EXPECT_TRUE(f.GLSceneViewerGesture(TGLSceneFrame::GestureZoom, true, {0, 0}, 200));
         EXPECT_TRUE(f.GLSceneViewerGesture(TGLSceneFrame::GestureZoom, false, {0, 0}, 320));
         EXPECT_FALSE(f.GLSceneViewerGesture(TGLSceneFrame::GestureZoom, false, {0, 0}, 320));
       },
       ex_Zoom, 1 / 1.3},
      {"a purely horizontal pan gesture pans, also under FollowTool",
       [](TSceneViewFixture& s) {
         TGLSceneFrame& f = s.F();
         f.SetFollowTool(true);
         // Beginning a pan returns false, unlike beginning a zoom; it only sets the starting
         // point. The next call moves 40 px in x and 0 in y, which must still count as movement.
         EXPECT_FALSE(f.GLSceneViewerGesture(TGLSceneFrame::GesturePan, true, {300, 200}, 0));
         EXPECT_TRUE(f.GLSceneViewerGesture(TGLSceneFrame::GesturePan, false, {340, 200}, 0));
       },
       ex_Pan, 1},
  };
  for (const TInputCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets a new fixture, so neither the camera position nor FollowTool carries over
    // from the case before.
    TSceneViewFixture s;
    const TCameraState before = State(s.F());
    c.Input(s);
    const TCameraState after = State(s.F());
    switch (c.Expect) {
      case ex_Zoom:
        // The tolerance grows with the distance. From 1300, a notch forward must end at 1000, give
        // or take 0.13, and the near plane bias checked below is then 1000 / 1000 = 1.
        EXPECT_NEAR(after.Distance, before.Distance * c.Factor, before.Distance * 1e-4);
        EXPECT_NEAR(after.MarkerScale, before.MarkerScale * c.Factor, 1e-4);
        EXPECT_NEAR(s.F().Objects().Camera->NearPlaneBias(), after.Distance / 1000, 1e-3);
        EXPECT_EQ(after.Target, before.Target);
        break;
      case ex_Rotate:
        EXPECT_NEAR(after.Distance, before.Distance, before.Distance * 1e-4);
        // An unchanged distance and target would also fit a drag that did nothing, so the camera
        // must be seen to have moved.
        EXPECT_GT(glm::distance(after.Camera, before.Camera), 1.0f);
        EXPECT_EQ(after.Target, before.Target);
        break;
      case ex_Pan:
        // Camera and target slide by the same vector.
        EXPECT_GT(glm::distance(after.Target, before.Target), 0.1f);
        EXPECT_NEAR(glm::distance(after.Camera - before.Camera, after.Target - before.Target), 0, 1e-2);
        break;
      case ex_Still:
        EXPECT_EQ(after.Camera, before.Camera);
        EXPECT_EQ(after.Target, before.Target);
        break;
    }
  }
}

TEST(SceneInput, ShiftCtrlClickPicksAPartAndTheEditorSelectsItsNodeWithAltNothingChanges) {
  TSceneViewFixture s;
  s.F().ZoomToFit(glzm_ISO_1);
  // E() creates the editor on its first call. It has to exist before the click for the selection
  // to follow the pick.
  TVMSetupFrame& editor = s.E();
  // A pixel over a machine part.
  QPoint at;
  const TGLSceneBuffer& buffer = s.View->Viewer().Buffer();
  // Tries a 20 px grid over the 800 x 600 view and stops at the first hit. QPoint::isNull means
  // (0, 0), so it can stand for "not found yet" only because the scan starts at 20. Where no mesh
  // lies under the pixel, the cast gives null and Find returns null.
  for (int y = 20; y < 600 && at.isNull(); y += 20)
    for (int x = 20; x < 800 && at.isNull(); x += 20)
      if (s.M().MachinePartsList().Find(dynamic_cast<TGLFreeFormSharpEdges*>(buffer.GetPickedObject(x, y))))
        at = QPoint(x, y);
  ASSERT_FALSE(at.isNull());
  const PMachinePartInfo part =
      s.M().MachinePartsList().Find(dynamic_cast<TGLFreeFormSharpEdges*>(buffer.GetPickedObject(at.x(), at.y())));

  // Tried first while nothing is picked: with Alt, a click on the part must not pick it. The next
  // click differs only in the missing Alt.
  QTest::mouseClick(&s.View->Viewer(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, at);
  EXPECT_EQ(s.M().PickedPart(), nullptr);
  QTest::mouseClick(&s.View->Viewer(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, at);
  EXPECT_EQ(s.M().PickedPart(), part->Mesh);
  ASSERT_NE(editor.SelectedPart(), nullptr);
  EXPECT_EQ(editor.SelectedPart()->PartUID, part->PartUID);
  // The part's node sits below a parent node, which must be open for the selection to be visible
  // in the tree.
  EXPECT_TRUE(editor.TreeView()->isExpanded(editor.TreeView()->currentIndex().parent()));
  // With Alt as well, the pick stays as it is.
  QTest::mouseClick(&s.View->Viewer(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier,
                    QPoint(2, 2));
  // The same corner clears the pick when clicked without Alt below, so it is Alt that keeps it
  // here.
  EXPECT_EQ(s.M().PickedPart(), part->Mesh);
  // On empty space the pick is cleared.
  QTest::mouseClick(&s.View->Viewer(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(2, 2));
  EXPECT_EQ(s.M().PickedPart(), nullptr);
}

TEST(SceneInput, DraggingShowsTheCustomCursorsOnceLoadedAndTheReleaseRestoresTheDefault) {
  TSceneViewFixture s;
  QWidget* viewer = &s.View->Viewer();
  // None loaded: the cursor stays as it is.
  SendMouse(viewer, QEvent::MouseButtonPress, {300, 200}, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  EXPECT_EQ(s.View->ViewerCursor(), glsc_Default);
  // Qt sets this attribute when a widget is given a cursor of its own, so its absence shows that
  // the press did not touch the cursor.
  EXPECT_FALSE(viewer->testAttribute(Qt::WA_SetCursor));
  SendMouse(viewer, QEvent::MouseButtonRelease, {300, 200}, Qt::RightButton, Qt::NoButton, Qt::NoModifier);

  // The cursors are set on the class, not on one view, so they outlast this fixture. The check
  // with none loaded therefore has to come first.
  TGLSceneFrameView::SetCustomCursor(glsc_Custom1, QCursor(Qt::SizeAllCursor));
  TGLSceneFrameView::SetCustomCursor(glsc_Custom2, QCursor(Qt::ClosedHandCursor));
  // Left with Ctrl expects the default although both cursors are loaded by now, so a press alone
  // does not bring up a custom cursor.
  const struct {
    Qt::MouseButton Button;
    Qt::KeyboardModifiers Keys;
    TGLSceneCursor Expected;
    Qt::CursorShape Shape;
  } cases[] = {{Qt::RightButton, Qt::NoModifier, glsc_Custom1, Qt::SizeAllCursor},
               {Qt::LeftButton, Qt::NoModifier, glsc_Custom2, Qt::ClosedHandCursor},
               {Qt::LeftButton, Qt::ControlModifier, glsc_Default, Qt::ArrowCursor}};
  for (const auto& c : cases) {
    SendMouse(viewer, QEvent::MouseButtonPress, {300, 200}, c.Button, c.Button, c.Keys);
    EXPECT_EQ(s.View->ViewerCursor(), c.Expected);
    EXPECT_EQ(viewer->cursor().shape(), c.Shape);
    // The release is sent with the same keys as the press and must restore the arrow before the
    // next case presses another button.
    SendMouse(viewer, QEvent::MouseButtonRelease, {300, 200}, c.Button, Qt::NoButton, c.Keys);
    EXPECT_EQ(s.View->ViewerCursor(), glsc_Default);
    EXPECT_EQ(viewer->cursor().shape(), Qt::ArrowCursor);
  }
}
