// The three mesh files of a scan: binary STL read back by our reader, by an outside Python reader on the struct module
// and by admesh; identical in the probe modes, moved by the offsets in the laser modes.
#include "ScanTestSupport.h"

#include "vxGLMeshReaders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <glm/geometric.hpp>

namespace {

// A scan of the plan's surface built into a mesh, written as Dir/part.stl.
struct TSavedScan {
  TScanPlan Plan;
  TSurface Surface;
  TScan3DManager M;
  TGLFreeForm Mesh;
  QTemporaryDir Dir;
  QString File(const char* Name) const { return Dir.filePath(QString::fromLatin1(Name)); }

  TSavedScan(const TScanPlan& P, const TSurface& S) : Plan(P), Surface(S) {
    AcquireScan(M, P, S);
    M.ScanOriginZ = -45000;
    M.ScanAxisOffsetX = 100250;
    M.ScanAxisOffsetY = -20500;
    M.ScanAxisOffsetZ = -61000;
    M.ScanLaserMeasureCenter = 1250;
    EXPECT_TRUE(M.RemoveScanDataZigZagAfterAcquiring());
    M.CreateMesh(Mesh, nullptr, scfm_None);
  }
};

TScanPlan Laser() {
  TScanPlan p;
  p.Mode = scmd_LaserSurface;
  return p;
}

std::vector<glm::vec3> ReadVertices(const QString& File) {
  TGLMeshObject o;
  QString error;
  EXPECT_TRUE(ReadSTLFile(File, o, error)) << error.toStdString();
  return o.Vertices;
}

// The facets of a file as the outside Python reader sees them.
QJsonObject StructRead(const QString& File) {
  QProcess p;
  p.start(QStringLiteral(VX_PYTHON3), {QStringLiteral(PROCESS_TESTS_DIR "/stl_struct_reader.py"), File});
  EXPECT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

TEST(ScanMeshFiles, ThreeNamesBesideTheGivenOneAndOnlySTL) {
  TSavedScan s(TScanPlan(), TiltedPlane());
  ASSERT_TRUE(s.M.SaveAcquiredMesh(s.Mesh, s.File("part.stl")));
  EXPECT_EQ(QDir(s.Dir.path()).entryList(QDir::Files, QDir::Name),
            (QStringList{"part.mcs.stl", "part.stl", "part.wcs.stl"}));
  // The extension in any case; the name's other dots belong to the base.
  EXPECT_TRUE(s.M.SaveAcquiredMesh(s.Mesh, s.File("v1.2.STL")));
  EXPECT_TRUE(QFile::exists(s.File("v1.2.mcs.STL")) && QFile::exists(s.File("v1.2.wcs.STL")));
  // Other kinds are not written, nor files in a missing folder.
  for (const char* name : {"part.obj", "part", "no/such/part.stl"}) {
    EXPECT_FALSE(s.M.SaveAcquiredMesh(s.Mesh, s.File(name))) << name;
  }
  EXPECT_EQ(QDir(s.Dir.path()).entryList(QDir::Files).size(), 6);
}

TEST(ScanMeshFiles, ProbeModesWriteThreeIdenticalFilesOfTheMesh) {
  TSavedScan s(TScanPlan(), SphereCap(18.0, -0.5));
  ASSERT_TRUE(s.M.SaveAcquiredMesh(s.Mesh, s.File("probe.stl")));
  const QByteArray mcs = ReadAll(s.File("probe.mcs.stl"));
  EXPECT_EQ(ReadAll(s.File("probe.wcs.stl")), mcs);
  EXPECT_EQ(ReadAll(s.File("probe.stl")), mcs);
  // Our reader gives back the mesh's vertices exactly.
  EXPECT_EQ(ReadVertices(s.File("probe.stl")), s.Mesh.MeshObject(0)->Vertices);
}

TEST(ScanMeshFiles, LaserModesMoveTheFilesByTheOffsets) {
  TSavedScan s(Laser(), SphereCap(18.0, -0.5));
  ASSERT_TRUE(s.M.SaveAcquiredMesh(s.Mesh, s.File("laser.stl")));
  const std::vector<glm::vec3> mcs = ReadVertices(s.File("laser.mcs.stl"));
  const std::vector<glm::vec3> wcs = ReadVertices(s.File("laser.wcs.stl"));
  const std::vector<glm::vec3> scan = ReadVertices(s.File("laser.stl"));
  ASSERT_EQ(mcs, s.Mesh.MeshObject(0)->Vertices);
  ASSERT_EQ(wcs.size(), mcs.size());
  ASSERT_EQ(scan.size(), mcs.size());
  const glm::vec3 work(100.25f, -20.5f, -61.0f);
  // Grid origin, and Z from the scan origin and laser offset less the measure centre: -45 - 2 - 1.25.
  const glm::vec3 origin(12.0f, -3.0f, -48.25f);
  for (size_t v = 0; v < mcs.size(); ++v) {
    ASSERT_LT(glm::length(wcs[v] - (mcs[v] - work)), 1e-4f) << v;
    ASSERT_LT(glm::length(scan[v] - (mcs[v] - origin)), 1e-4f) << v;
  }
  EXPECT_LT(glm::length(scan[0] - glm::vec3(0, 0, scan[0].z)), 1e-6f);  // the grid origin at X 0, Y 0
}

// The outside reader: the count, every facet's normal from its corners, every corner on the surface within the
// linear interpolation's bound and at its grid height to the micrometre.
TEST(ScanMeshFiles, AnOutsideStructReaderFindsTheSurface) {
  for (const TScanPlan& plan : {TScanPlan(), Laser()}) {
    const TSurface cap = SphereCap(18.0, -0.5);
    TSavedScan s(plan, cap);
    ASSERT_TRUE(s.M.SaveAcquiredMesh(s.Mesh, s.File("part.stl")));
    const QJsonObject file = StructRead(s.File("part.mcs.stl"));
    const int nx = plan.SizeX / plan.ResolutionX, ny = plan.SizeY / plan.ResolutionY;
    ASSERT_EQ(file.value("count").toInt(), 2 * nx * ny);
    const QJsonArray facets = file.value("facets").toArray();
    ASSERT_EQ(facets.size(), 2 * nx * ny);
    // Between samples 0.75 mm apart the chord of this cap departs from it by at most h^2 z'' / 8 (< 5 micrometres).
    const double bound = 0.005;
    for (qsizetype f = 0; f < facets.size(); ++f) {
      const QJsonArray a = facets[f].toArray();
      glm::dvec3 c[3];
      for (int k = 0; k < 3; ++k)
        c[k] = glm::dvec3(a[3 + 3 * k].toDouble(), a[4 + 3 * k].toDouble(), a[5 + 3 * k].toDouble());
      const glm::dvec3 n = glm::normalize(glm::cross(c[1] - c[0], c[2] - c[0]));
      ASSERT_LT(glm::length(glm::dvec3(a[0].toDouble(), a[1].toDouble(), a[2].toDouble()) - n), 1e-5) << f;
      EXPECT_EQ(a[12].toInt(), 0);
      for (const glm::dvec3& p : c) {
        ASSERT_NEAR(p.z, cap(p.x, p.y), bound) << f;
        const int64_t i = std::llround((p.x * 1000 - plan.GridOriginX) / plan.ResolutionX);
        const int64_t j = std::llround((p.y * 1000 - plan.GridOriginY) / plan.ResolutionY);
        ASSERT_NEAR(p.z, ExpectedGridHeight(plan, cap, i, j), 0.001 + 1e-5) << f;
      }
    }
  }
}

TEST(ScanMeshFiles, AdmeshCountsTheFacetsAndFindsNoneDegenerate) {
  TSavedScan s(Laser(), TiltedPlane());
  ASSERT_TRUE(s.M.SaveAcquiredMesh(s.Mesh, s.File("part.stl")));
  for (const char* name : {"part.mcs.stl", "part.wcs.stl", "part.stl"}) {
    QProcess admesh;
    admesh.start(QStringLiteral(VX_ADMESH), {s.File(name)});
    ASSERT_TRUE(admesh.waitForFinished(60000)) << name;
    const QString out = QString::fromUtf8(admesh.readAllStandardOutput());
    auto figure = [&](const char* Label) {
      const QRegularExpressionMatch m =
          QRegularExpression(QString::fromLatin1(Label) + QStringLiteral("\\s*:\\s*(\\d+)")).match(out);
      EXPECT_TRUE(m.hasMatch()) << Label << "\n" << out.toStdString();
      return m.captured(1).toLongLong();
    };
    EXPECT_EQ(figure("Number of facets"), 2 * 20 * 10) << name;
    EXPECT_EQ(figure("Degenerate facets"), 0) << name;
  }
}

}  // namespace
