// Sharp edges: the edge list of a mesh (bit-exact keys, border edges, the angle rule), and the sharp-edged mesh that
// draws them (recomputed when shown, after a load, after an angle change; no work while hidden).
#include "MeshFileWriters.h"
#include "vxCNCLogManager.h"
#include "vxGLMeshUtils.h"
#include "vxModuleInfo.h"

#include <QTemporaryDir>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/trigonometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// One mesh object of plain triangles, each corner with its facet normal.
void SetTriangles(TGLFreeForm& Mesh, const std::vector<TTriangle>& Triangles) {
  Mesh.ClearMeshObjects();
  TGLMeshObject* mo = Mesh.AddMeshObject();
  for (const TTriangle& t : Triangles) {
    const glm::vec3 n = glm::normalize(glm::cross(t[1] - t[0], t[2] - t[0]));
    for (const glm::vec3& v : t) {
      mo->Vertices.push_back(v);
      mo->Normals.push_back(n);
    }
  }
  Mesh.MeshChanged();
}

int SharpCount(const TMeshEdgesList& L) {
  int n = 0;
  for (int i = 0; i < L.Count(); ++i) n += L.GetItems(i)->IsSharp ? 1 : 0;
  return n;
}

// Two triangles on the shared edge (0,0,0)-(0,1,0), their planes Degrees apart.
std::vector<TTriangle> Hinge(double Degrees) {
  const double a = glm::radians(180.0 - Degrees);
  const glm::vec3 wing(float(std::cos(a)), 0, float(std::sin(a)));
  return {{glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)}, {glm::vec3(0, 0, 0), glm::vec3(0, 1, 0), wing}};
}

}  // namespace

TEST(SharpEdges, AClosedCubeHasEighteenEdgesTwelveOfThemSharp) {
  TGLFreeFormSharpEdges mesh;
  SetTriangles(mesh, CubeTriangles());
  mesh.SetEdgesVisible(true);
  const TMeshEdgesList& list = mesh.EdgesList();
  EXPECT_EQ(list.Count(), 18);
  EXPECT_EQ(SharpCount(list), 12);
  EXPECT_EQ(mesh.EdgesCount(), 24);
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.GetItems(i)->Normals.Count(), 2) << "edge " << i;
  EXPECT_EQ(list.GetItems(18), nullptr);
  EXPECT_EQ(list.GetItems(-1), nullptr);
  EXPECT_EQ(list.Capacity(), 18) << "trimmed to the count";
  // The nodes are the sharp edges' ends, in list order.
  const TMeshEdgeInfo* first = nullptr;
  for (int i = 0; i < list.Count() && !first; ++i)
    if (list.GetItems(i)->IsSharp) first = list.GetItems(i);
  ASSERT_TRUE(first);
  EXPECT_EQ(NodePosition(mesh.EdgesLines()->Nodes()[0]), (*list.MeshVertices())[size_t(first->EdgeA)]);
  EXPECT_EQ(NodePosition(mesh.EdgesLines()->Nodes()[1]), (*list.MeshVertices())[size_t(first->EdgeB)]);
}

TEST(SharpEdges, BordersAndBitExactCorners) {
  TMeshEdgesList list;
  TGLFreeForm one;
  SetTriangles(one, {{glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)}});
  ASSERT_TRUE(list.UpdateList(&one));
  ASSERT_TRUE(list.UpdateAngle(25));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(SharpCount(list), 3) << "a single triangle: three border edges";

  // The second triangle's copy of the shared corner differs in the last bit of one coordinate.
  glm::vec3 apart(0, 1, 0);
  uint32_t bits;
  std::memcpy(&bits, &apart.y, 4);
  ++bits;
  std::memcpy(&apart.y, &bits, 4);
  TGLFreeForm two;
  SetTriangles(two, {{glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)},
                     {glm::vec3(0, 0, 0), apart, glm::vec3(-1, 0, 0)}});
  ASSERT_TRUE(list.UpdateList(&two));
  ASSERT_TRUE(list.UpdateAngle(25));
  EXPECT_EQ(list.Count(), 6);
  EXPECT_EQ(SharpCount(list), 6);
  SetTriangles(two, {{glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)},
                     {glm::vec3(0, 0, 0), glm::vec3(0, 1, 0), glm::vec3(-1, 0, 0)}});
  ASSERT_TRUE(list.UpdateList(&two));
  ASSERT_TRUE(list.UpdateAngle(25));
  EXPECT_EQ(list.Count(), 5) << "shared exactly";
  EXPECT_EQ(SharpCount(list), 4);
}

TEST(SharpEdges, TheAngleDecidesBetweenTwoFaces) {
  const std::pair<double, bool> cases[] = {{0, false}, {20, false}, {24.9, false}, {30, true}, {90, true}};
  for (const auto& [degrees, sharp] : cases) {
    TGLFreeForm mesh;
    SetTriangles(mesh, Hinge(degrees));
    TMeshEdgesList list;
    ASSERT_TRUE(list.UpdateList(&mesh));
    ASSERT_TRUE(list.UpdateAngle(25));
    ASSERT_EQ(list.Count(), 5);
    const TMeshEdgeInfo* shared = nullptr;
    for (int i = 0; i < list.Count(); ++i)
      if (list.GetItems(i)->Normals.Count() == 2) shared = list.GetItems(i);
    ASSERT_TRUE(shared) << degrees;
    EXPECT_EQ(shared->IsSharp, sharp) << degrees << " degrees";
  }
}

TEST(SharpEdges, MeshesWithoutOneCleanMeshObjectShowNoEdges) {
  TGLFreeFormSharpEdges mesh;
  SetTriangles(mesh, CubeTriangles());
  mesh.AddMeshObject()->Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh.SetEdgesVisible(true);
  EXPECT_EQ(mesh.EdgesCount(), 0) << "two mesh objects";
  for (float angle : {1.0f, 25.0f, 89.0f}) {
    mesh.SetEdgesAngle(angle);
    EXPECT_EQ(mesh.EdgesCount(), 0);
  }

  TMeshEdgesList list;
  EXPECT_FALSE(list.UpdateAngle(25)) << "nothing analysed";
  EXPECT_FALSE(list.UpdateList(nullptr));
  // A face-group index outside the normals (the normal list is shorter than the vertex list).
  TGLFreeForm short_normals;
  TGLMeshObject* mo = short_normals.AddMeshObject();
  mo->Mode = momFaceGroups;
  mo->Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mo->Normals = {{0, 0, 1}};
  mo->FaceGroups.push_back({{0, 1, 2}, {}});
  EXPECT_FALSE(list.UpdateList(&short_normals));
  EXPECT_EQ(list.Count(), 0);
  mo->Normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  mo->FaceGroups[0].VertexIndices = {0, 1, 3};
  EXPECT_FALSE(list.UpdateList(&short_normals)) << "an index past the vertices";
  EXPECT_FALSE(ExtractTriangleVertices(&short_normals));
  mo->FaceGroups[0].VertexIndices = {0, 1, 2, 0};
  ASSERT_TRUE(list.UpdateList(&short_normals)) << "a remainder is dropped";
  EXPECT_EQ(list.Count(), 3);
}

TEST(SharpEdges, HiddenEdgesCostNothingUntilShown) {
  TGLFreeFormSharpEdges mesh;
  SetTriangles(mesh, Hinge(30));
  mesh.SetEdgesAngle(40);
  EXPECT_EQ(mesh.EdgesList().Count(), 0) << "no analysis while hidden";
  EXPECT_TRUE(mesh.EdgesNeedUpdate());
  mesh.SetEdgesVisible(true);
  EXPECT_FALSE(mesh.EdgesNeedUpdate());
  EXPECT_EQ(mesh.EdgesCount(), 8) << "the four borders only at 40 degrees";
  EXPECT_TRUE(mesh.EdgesLines()->Visible());
  mesh.SetEdgesAngle(25);
  EXPECT_EQ(mesh.EdgesCount(), 10) << "recomputed at once while shown";
  mesh.SetEdgesVisible(false);
  EXPECT_FALSE(mesh.EdgesLines()->Visible());

  // Colour, alpha and width reach the lines and their nodes.
  mesh.SetEdgesVisible(true);
  mesh.SetEdgesAlpha(0.5f);
  for (const TCNCLinesNode& n : mesh.EdgesLines()->Nodes()) EXPECT_EQ(n.Color.A, 0.5f);
  mesh.SetEdgesColor({1, 0, 0, 1});
  EXPECT_EQ(mesh.EdgesLines()->Nodes()[0].Color, (TLinesNodeColor{1, 0, 0, 1}));
  mesh.SetEdgesSize(1);
  EXPECT_EQ(mesh.EdgesLines()->LineWidth(), 1);
}

TEST(SharpEdges, LoadingAFileRecomputesShownEdges) {
  QTemporaryDir dir;
  const QString stl = dir.filePath(QStringLiteral("cube.stl"));
  ASSERT_TRUE(WriteBytes(stl, BinarySTL(CubeTriangles(), "cube")));
  const QString vmg = dir.filePath(QStringLiteral("tri.vmg"));
  TVMGObject tri;
  tri.Mode = 0;
  tri.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  tri.Normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  ASSERT_TRUE(WriteBytes(vmg, VMGFile({tri})));

  TGLFreeFormSharpEdges mesh;
  mesh.SetEdgesVisible(true);
  ASSERT_TRUE(mesh.LoadFromFile(stl));
  EXPECT_EQ(mesh.EdgesCount(), 24);
  ASSERT_TRUE(LoadVMGFile(&mesh, vmg));
  EXPECT_EQ(mesh.EdgesCount(), 6);
  // A file that cannot be read leaves mesh and edges as they were.
  EXPECT_FALSE(mesh.LoadFromFile(dir.filePath(QStringLiteral("missing.stl"))));
  EXPECT_EQ(mesh.EdgesCount(), 6);
}

// With a log target and the "/log_mesh_data" switch on, every sharp-edge update writes the mesh's corners and
// normals; the switch is read at each update, as the Develop Team Options page may toggle it.
TEST(SharpEdges, TheMeshDataLogWritesEveryCorner) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("cnc.log"));
  {
    TCNCLogManager log(file, TCNCLogOptions());
    SetMeshDataLog(&log);
    SetCmdLineFlag(&TCommandLineOptions::LogMeshData, true);
    TGLFreeFormSharpEdges mesh;
    SetTriangles(mesh, {{glm::vec3(0, 0, 0), glm::vec3(100, 0, 0), glm::vec3(0, 12.4f, 0)}});
    mesh.SetEdgesVisible(true);
    SetCmdLineFlag(&TCommandLineOptions::LogMeshData, false);
    mesh.SetEdgesAngle(30);  // switch off: nothing written
    SetCmdLineFlag(&TCommandLineOptions::LogMeshData, true);
    SetMeshDataLog(nullptr);
    mesh.SetEdgesAngle(40);  // no target any more: nothing written
    SetCmdLineFlag(&TCommandLineOptions::LogMeshData, false);
    log.Flush();
  }
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_EQ(text.count(QStringLiteral("Begin geometry internal data:")), 1);
  EXPECT_EQ(text.count(QStringLiteral("End geometry internal data")), 1);
  EXPECT_TRUE(text.contains(QStringLiteral(" ·    1 V[ 100 |   0 |   0 ] - N[  0 |  0 |  1 ]"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral(" ·    2 V[   0 |  12 |   0 ]"))) << text.toStdString();
}
