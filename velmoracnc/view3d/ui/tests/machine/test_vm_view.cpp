// The table-table sample machine drawn on a real display server, with and without a picked part: the picked part's
// red box shows, where the part is, and only while it is picked.
#include "VMSampleScene.h"
#include "vxGLSceneViewer.h"

#include <QTest>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

namespace {

bool IsBoxRed(QRgb C) { return qRed(C) > 180 && qGreen(C) < 70 && qBlue(C) < 70; }

}  // namespace

TEST(GLMachineModel, ThePickedPartShowsItsRedBoxAroundThePart) {
  TVMSampleScene machine("table_table_ac", km_TableTableAC);
  ASSERT_TRUE(machine.M.MachineAvailable());
  TGLSceneViewer viewer;
  viewer.Buffer().SetBackgroundColor({0.16f, 0.18f, 0.22f, 1});
  viewer.Buffer().SetAmbientColor({0.4f, 0.4f, 0.4f, 1});
  viewer.SetScene(&machine.S.Scene);
  viewer.resize(640, 480);
  viewer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
  ASSERT_TRUE(viewer.ErrorText().isEmpty()) << viewer.ErrorText().toStdString();

  auto redPixels = [&](QRect* Bounds) {
    const QImage frame = viewer.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    QRect b;
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x)
        if (IsBoxRed(frame.pixel(x, y))) {
          ++n;
          b |= QRect(x, y, 1, 1);
        }
    if (Bounds) *Bounds = b;
    return n;
  };
  EXPECT_EQ(redPixels(nullptr), 0) << "no part of the sample is red";

  const PMachinePartInfo table = machine.M.MachinePartsList().Find(QStringLiteral("C table"));
  ASSERT_NE(table, nullptr);
  machine.M.SetPickedPart(table->Mesh);
  QRect bounds;
  EXPECT_GT(redPixels(&bounds), 200);
  // The box surrounds the rotary table: the table's centre top projects inside the red outline.
  const glm::vec3 centre = viewer.Buffer().WorldToScreen(table->Mesh->LocalToAbsolute({0, 0, -20}));
  const QPoint p(int(centre.x), viewer.height() - 1 - int(centre.y));
  EXPECT_TRUE(bounds.contains(p)) << p.x() << "," << p.y();
  EXPECT_LT(bounds.width(), viewer.width() / 2);

  // A box-shaped part: the box lies on the part's own black edges and still shows over them, at the corner nearest
  // the camera where three of them meet; the corner farthest from it stays hidden behind the part.
  const PMachinePartInfo ram = machine.M.MachinePartsList().Find(QStringLiteral("Ram"));
  ASSERT_NE(ram, nullptr);
  machine.M.SetPickedPart(ram->Mesh);
  EXPECT_GT(redPixels(&bounds), 200);
  glm::vec3 lo(0), hi(0);
  ram->Mesh->GetExtents(lo, hi);
  const glm::vec3 eye = machine.Camera->AbsolutePosition();
  glm::vec3 nearest(0), farthest(0);
  float nearestDistance = 1e30f, farthestDistance = 0;
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 corner =
        ram->Mesh->LocalToAbsolute({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    const float distance = glm::distance(corner, eye);
    if (distance < nearestDistance) nearestDistance = distance, nearest = corner;
    if (distance > farthestDistance) farthestDistance = distance, farthest = corner;
  }
  const QImage frame = viewer.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  auto redAround = [&](const glm::vec3& Point) {
    const glm::vec3 s = viewer.Buffer().WorldToScreen(Point);
    const QPoint p(int(s.x), viewer.height() - 1 - int(s.y));
    int n = 0;
    for (int y = p.y() - 3; y <= p.y() + 3; ++y)
      for (int x = p.x() - 3; x <= p.x() + 3; ++x) n += frame.valid(x, y) && IsBoxRed(frame.pixel(x, y)) ? 1 : 0;
    return n;
  };
  EXPECT_GT(redAround(nearest), 3);
  EXPECT_EQ(redAround(farthest), 0);

  machine.M.SetPickedPart(nullptr);
  EXPECT_EQ(redPixels(nullptr), 0);
}
