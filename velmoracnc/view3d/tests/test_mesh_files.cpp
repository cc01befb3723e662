// Mesh files: STL binary and ASCII, OBJ with groups, VMG and VMGC written by the tests' own writer, the file type by
// extension, and files that must be refused at once, without a big allocation and without reading outside a list.
#include "MeshFileWriters.h"
#include "vxGLMeshReaders.h"
#include "vxGLMeshUtils.h"
#include "vxGLMeshWriters.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <glm/geometric.hpp>

#include <optional>

#include <gtest/gtest.h>

namespace {

class MeshFiles : public ::testing::Test {
 protected:
  QTemporaryDir Dir;
  QString Path(const QString& Name) const { return Dir.filePath(Name); }
  QString Write(const QString& Name, const QByteArray& Data) {
    EXPECT_TRUE(WriteBytes(Path(Name), Data));
    return Path(Name);
  }
};

const std::vector<TTriangle> TwoTriangles = {{glm::vec3(0, 0, 0), glm::vec3(4, 0, 0), glm::vec3(0, 3, 0)},
                                             {glm::vec3(0, 0, 0), glm::vec3(0, 3, 0), glm::vec3(0, 0, 2)}};

// A mesh object of one triangle (plain triangles) with the normals of the file.
TVMGObject PlainTriangle(float Z = 0) {
  TVMGObject o;
  o.Mode = 0;
  o.Vertices = {{0, 0, Z}, {1, 0, Z}, {0, 1, Z}};
  o.Normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  return o;
}

TVMGObject IndexedQuad() {
  TVMGObject o;
  o.Mode = 2;
  o.Vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  o.Normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  o.TexCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  o.FaceGroups = {{0, 1, 2}, {0, 2, 3, 1}};  // the second group's last index is a remainder
  return o;
}

// The binary STL writer: every mode's triangles (a face group's bad index left out), moved by the translation, with
// normals from the corners; the bytes are those of the tests' own writer; only ".stl" names are written, and a failed
// write leaves the old file.
TEST_F(MeshFiles, STLWriterWritesEveryModeAndReplacesFilesWhole) {
  TGLFreeForm mesh;
  TGLMeshObject* plain = mesh.AddMeshObject();
  plain->Vertices = {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}, {9, 9, 9}};  // a last vertex of no triangle
  TGLMeshObject* strip = mesh.AddMeshObject();
  strip->Mode = momTriangleStrip;
  strip->Vertices = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  TGLMeshObject* groups = mesh.AddMeshObject();
  groups->Mode = momFaceGroups;
  groups->Vertices = {{0, 0, 0}, {0, 3, 0}, {0, 0, 2}};
  groups->FaceGroups = {{{0, 1, 2, 0, 1, 7}, QString()}};
  const glm::vec3 shift(10, -20, 0.5f);
  std::vector<TTriangle> expected = {{glm::vec3(0, 0, 0), glm::vec3(4, 0, 0), glm::vec3(0, 3, 0)},
                                     {glm::vec3(0, 0, 1), glm::vec3(1, 0, 1), glm::vec3(0, 1, 1)},
                                     {glm::vec3(0, 1, 1), glm::vec3(1, 0, 1), glm::vec3(1, 1, 1)},
                                     {glm::vec3(0, 0, 0), glm::vec3(0, 3, 0), glm::vec3(0, 0, 2)}};
  for (TTriangle& t : expected)
    for (glm::vec3& v : t) v += shift;
  ASSERT_TRUE(mesh.SaveToFile(Path("m.STL"), shift));
  QByteArray reference = BinarySTL(expected);
  // Ours: our header, and each facet's normal from its corners.
  const char header[] = "binary STL, VelmoraCNC";
  reference.replace(0, 80, QByteArray(header).leftJustified(80, '\0'));
  for (size_t f = 0; f < expected.size(); ++f) {
    const glm::vec3 n = FacetNormal(expected[f][0], expected[f][1], expected[f][2]);
    std::memcpy(reference.data() + 84 + 50 * f, &n, 12);
  }
  EXPECT_EQ(ReadAll(Path("m.STL")), reference);

  TGLMeshObject back;
  QString error;
  ASSERT_TRUE(ReadSTLFile(Path("m.STL"), back, error)) << error.toStdString();
  EXPECT_EQ(back.TriangleCount(), 4);

  QString why;
  EXPECT_FALSE(mesh.SaveToFile(Path("m.obj"), glm::vec3(0), &why));
  EXPECT_TRUE(why.contains("STL"));
  EXPECT_FALSE(QFile::exists(Path("m.obj")));
  ASSERT_TRUE(QDir().mkdir(Path("folder.stl")));
  EXPECT_FALSE(mesh.SaveToFile(Path("folder.stl")));
  EXPECT_FALSE(mesh.SaveToFile(Path("missing/m.stl")));
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"m.STL"});
}

}  // namespace

TEST_F(MeshFiles, FileTypeByExtension) {
  const std::pair<const char*, uint8_t> cases[] = {
      {"part.obj", mft_OBJ},       {"PART.STL", mft_STL},   {"a/b/part.Vmg", mft_VMG}, {"part.vmgc", mft_VMGC},
      {"PART.VMGC", mft_VMGC},     {"Part.Vmgc", mft_VMGC}, {"part.vm", mft_None},     {"part", mft_None},
      {"part.vmgc.bak", mft_None}, {"", mft_None}};
  for (const auto& [name, type] : cases) EXPECT_EQ(GetMeshFileType(QString::fromLatin1(name)), type) << name;
}

// Binary whenever the size is 84 + 50 n, whatever the header says; normals computed from the vertices.
TEST_F(MeshFiles, STLBinaryWithASolidHeaderAndASCII) {
  for (const auto& [name, data] : {std::pair{"binary.stl", BinarySTL(TwoTriangles, "solid but binary")},
                                   std::pair{"ascii.STL", AsciiSTL(TwoTriangles)},
                                   std::pair{"upper-case.stl", AsciiSTL(TwoTriangles).toUpper()}}) {
    TGLFreeForm mesh;
    QString error;
    ASSERT_TRUE(mesh.LoadFromFile(Write(QString::fromLatin1(name), data), &error)) << name << error.toStdString();
    ASSERT_EQ(mesh.MeshObjectCount(), 1) << name;
    const TGLMeshObject& mo = *mesh.MeshObject(0);
    EXPECT_EQ(mo.Mode, momTriangles);
    ASSERT_EQ(mo.Vertices.size(), 6u) << name;
    ASSERT_EQ(mo.Normals.size(), 6u);
    EXPECT_EQ(mo.Vertices[1], glm::vec3(4, 0, 0));
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(glm::length(mo.Normals[size_t(k)] - glm::vec3(0, 0, 1)), 0, 1e-6) << name;
      EXPECT_NEAR(glm::length(mo.Normals[size_t(3 + k)] - glm::vec3(1, 0, 0)), 0, 1e-6) << name;
    }
  }
}

TEST_F(MeshFiles, BadSTLFilesAreRefusedAndLeaveTheMesh) {
  QByteArray claims = BinarySTL(TwoTriangles, "binary");
  claims[80] = char(0x00);
  claims[81] = char(0xCA);
  claims[82] = char(0x9A);
  claims[83] = char(0x3B);  // 10^9 facets in 184 bytes
  QByteArray cut = BinarySTL(TwoTriangles, "binary");
  cut.chop(1);
  const std::pair<const char*, QByteArray> cases[] = {
      {"a billion facets claimed", claims},
      {"a byte short", cut},
      {"text that is no STL", "hello\nworld\n"},
      {"a facet of two vertices",
       "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\n"
       "endfacet\nendsolid\n"},
      {"a word for a number", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 zero\n"},
      {"cut inside a facet", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n"},
      {"empty", ""},
  };
  for (const auto& [what, data] : cases) {
    TGLFreeForm mesh;
    ASSERT_TRUE(mesh.LoadFromFile(Write(QStringLiteral("good.stl"), AsciiSTL(TwoTriangles))));
    QString error;
    EXPECT_FALSE(mesh.LoadFromFile(Write(QStringLiteral("bad.stl"), data), &error)) << what;
    EXPECT_FALSE(error.isEmpty()) << what;
    ASSERT_EQ(mesh.MeshObjectCount(), 1) << what;
    EXPECT_EQ(mesh.MeshObject(0)->Vertices.size(), 6u) << what << ": the mesh is kept";
  }
  TGLFreeForm mesh;
  QString error;
  EXPECT_FALSE(mesh.LoadFromFile(Path(QStringLiteral("missing.stl")), &error));
  EXPECT_FALSE(mesh.LoadFromFile(Write(QStringLiteral("part.3ds"), "x"), &error));
  EXPECT_TRUE(error.contains(QLatin1String("OBJ or STL"))) << error.toStdString();
}

// A FIFO nobody writes or a link to /dev/zero in a model's place would hold the reader or fill the memory: each is
// refused at once, by every reader, with the file's name and its kind; the mesh is kept.
TEST_F(MeshFiles, FilesThatAreNoRegularFilesAreRefusedWithTheirName) {
  struct TCase {
    const char* Name;
    bool Fifo;  // else a link to /dev/zero
    const char* Kind;
  };
  const TCase cases[] = {
      {"fifo.stl", true, "a FIFO"},  {"zero.stl", false, "a character device"},
      {"fifo.obj", true, "a FIFO"},  {"zero.vmg", false, "a character device"},
      {"fifo.vmgc", true, "a FIFO"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString name = Path(QString::fromLatin1(c.Name));
    std::optional<TUnwrittenFifo> fifo;
    if (c.Fifo) {
      fifo.emplace(name);
      ASSERT_TRUE(fifo->Made);
    } else {
      ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), name));
    }
    TGLFreeForm mesh;
    ASSERT_TRUE(mesh.LoadFromFile(Write(QStringLiteral("good.stl"), AsciiSTL(TwoTriangles))));
    QString error;
    const bool vmg = name.contains(QLatin1String(".vmg"));
    EXPECT_FALSE(vmg ? LoadVMGFile(&mesh, name, &error) : mesh.LoadFromFile(name, &error));
    EXPECT_TRUE(error.contains(name) && error.contains(QStringLiteral("not a regular file but %1").arg(c.Kind)))
        << error.toStdString();
    ASSERT_EQ(mesh.MeshObjectCount(), 1);
    EXPECT_EQ(mesh.MeshObject(0)->Vertices.size(), 6u);
    if (fifo) {
      EXPECT_FALSE(fifo->ReleasedByWatchdog);
    }
  }
}

TEST_F(MeshFiles, OBJGroupsBecomeFaceGroupsOfOneMeshObject) {
  const QByteArray obj =
      "# two groups, the second with normals and a quad\n"
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n"
      "vn 0 0 1\n"
      "g first\nf 1 2 3\n"
      "g second\nf 1//1 2//1 3//1 4//1\nf 1 2 5\n";
  TGLFreeForm mesh;
  QString error;
  ASSERT_TRUE(mesh.LoadFromFile(Write(QStringLiteral("model.OBJ"), obj), &error)) << error.toStdString();
  ASSERT_EQ(mesh.MeshObjectCount(), 1);
  const TGLMeshObject& mo = *mesh.MeshObject(0);
  EXPECT_EQ(mo.Mode, momFaceGroups);
  ASSERT_EQ(mo.FaceGroups.size(), 2u);
  EXPECT_EQ(mo.FaceGroups[0].VertexIndices.size(), 3u);
  EXPECT_EQ(mo.FaceGroups[1].VertexIndices.size(), 9u) << "the quad in two triangles, and one more";
  ASSERT_EQ(mo.Normals.size(), mo.Vertices.size());
  // Faces with normals share their corners; faces without get their facet normal on corners of their own.
  EXPECT_EQ(mesh.TriangleCount(), 4);
  const int32_t lastCorner = mo.FaceGroups[1].VertexIndices.back();
  EXPECT_NEAR(glm::length(mo.Normals[size_t(lastCorner)] - glm::vec3(0, -1, 0)), 0, 1e-6);

  // An index past the vertex list is refused, the mesh kept.
  EXPECT_FALSE(mesh.LoadFromFile(Write(QStringLiteral("bad.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n"), &error));
  EXPECT_EQ(mesh.TriangleCount(), 4);
}

TEST_F(MeshFiles, VMGAndVMGCReadEveryList) {
  const QByteArray vmg = VMGFile({PlainTriangle(), IndexedQuad()});
  for (const auto& [name, data] :
       {std::pair{"part.vmg", vmg}, std::pair{"part.VMGC", Zlib(vmg)}, std::pair{"tail.vmg", vmg + "trailing"}}) {
    TGLFreeFormSharpEdges mesh;
    QString error;
    ASSERT_TRUE(LoadVMGFile(&mesh, Write(QString::fromLatin1(name), data), &error)) << name << error.toStdString();
    ASSERT_EQ(mesh.MeshObjectCount(), 2) << name;
    const TGLMeshObject& a = *mesh.MeshObject(0);
    const TGLMeshObject& b = *mesh.MeshObject(1);
    EXPECT_EQ(a.Mode, momTriangles);
    EXPECT_EQ(a.Vertices[2], glm::vec3(0, 1, 0));
    EXPECT_EQ(b.Mode, momFaceGroups);
    EXPECT_EQ(b.Vertices.size(), 4u);
    EXPECT_EQ(b.TexCoords[2], glm::vec2(1, 1));
    ASSERT_EQ(b.FaceGroups.size(), 2u);
    EXPECT_EQ(b.FaceGroups[1].VertexIndices, (std::vector<int32_t>{0, 2, 3, 1}));
    EXPECT_EQ(mesh.TriangleCount(), 3);
  }
  // Negative counts mean nothing of that kind.
  TVMGObject none;
  none.OverrideCounts = true;
  none.NV = none.NN = none.NT = none.NG = -5;
  TGLFreeForm mesh;
  EXPECT_TRUE(LoadVMGFile(&mesh, Write(QStringLiteral("none.vmg"), VMGFile({none}))));
  ASSERT_EQ(mesh.MeshObjectCount(), 1);
  EXPECT_TRUE(mesh.MeshObject(0)->Vertices.empty());
}

TEST_F(MeshFiles, AnUnreadableHeaderLeavesTheMeshAsItWas) {
  const std::pair<const char*, QByteArray> cases[] = {
      {"version 2", VMGFile({PlainTriangle()}, 2)},
      {"no magic", "GLFX" + VMGFile({PlainTriangle()}).mid(4)},
      {"too short for a header", "GLFF\x01"},
      {"a damaged zlib stream", QByteArray("\x78\x9c\xff\xff\xff\xff", 6)},
  };
  for (const auto& [what, data] : cases) {
    TGLFreeForm mesh;
    ASSERT_TRUE(LoadVMGFile(&mesh, Write(QStringLiteral("good.vmg"), VMGFile({PlainTriangle(5)}))));
    const bool compressed = std::string(what).find("zlib") != std::string::npos;
    QString error;
    EXPECT_FALSE(
        LoadVMGFile(&mesh, Write(compressed ? QStringLiteral("bad.vmgc") : QStringLiteral("bad.vmg"), data), &error))
        << what;
    EXPECT_FALSE(error.isEmpty()) << what;
    ASSERT_EQ(mesh.MeshObjectCount(), 1) << what;
    EXPECT_EQ(mesh.MeshObject(0)->Vertices[0].z, 5) << what;
  }
  TGLFreeForm mesh;
  EXPECT_FALSE(LoadVMGFile(&mesh, Path(QStringLiteral("missing.vmg"))));
  EXPECT_FALSE(LoadVMGFile(nullptr, Path(QStringLiteral("missing.vmg"))));
}

TEST_F(MeshFiles, ACutInTheSecondObjectKeepsTheFirstAndWhatWasRead) {
  QByteArray vmg = VMGFile({PlainTriangle(), IndexedQuad()});
  const qsizetype secondVertices = 10 + (17 + 3 * 12 + 3 * 12) + 17;
  vmg.truncate(secondVertices + 2 * 12 + 5);  // two vertices and a bit of the third
  for (const auto& [name, data] : {std::pair{"cut.vmg", vmg}, std::pair{"cut.vmgc", Zlib(vmg)}}) {
    TGLFreeForm mesh;
    QString error;
    EXPECT_FALSE(LoadVMGFile(&mesh, Write(QString::fromLatin1(name), data), &error)) << name;
    ASSERT_EQ(mesh.MeshObjectCount(), 2) << name;
    EXPECT_EQ(mesh.MeshObject(0)->Vertices.size(), 3u);
    EXPECT_EQ(mesh.MeshObject(1)->Mode, momFaceGroups);
    EXPECT_TRUE(mesh.MeshObject(1)->FaceGroups.empty());
  }
}

// Counts far beyond the bytes there are, indices past the lists, unknown modes and a zlib bomb are refused at once:
// nothing is allocated for a count that the file cannot back (the sanitizer build would report it).
TEST_F(MeshFiles, UntrustedCountsIndicesAndInflationAreRefused) {
  auto withCounts = [](int32_t NV, int32_t NN, int32_t NT, int32_t NG) {
    TVMGObject o;
    o.OverrideCounts = true;
    o.NV = NV;
    o.NN = NN;
    o.NT = NT;
    o.NG = NG;
    return VMGFile({o});
  };
  TVMGObject badIndex = IndexedQuad();
  badIndex.FaceGroups = {{0, 1, 4}};
  TVMGObject negativeIndex = IndexedQuad();
  negativeIndex.FaceGroups = {{0, -1, 2}};
  TVMGObject badMode = PlainTriangle();
  badMode.Mode = 3;
  QByteArray hugeGroup = VMGFile({PlainTriangle()});
  hugeGroup[10 + 12] = 1;                               // one face group announced (its count follows the header)
  hugeGroup.append(QByteArray("\xff\xff\xff\x7f", 4));  // of 2^31 - 1 indices
  const std::pair<const char*, QByteArray> cases[] = {
      {"2^31 - 1 vertices", withCounts(0x7FFFFFFF, 0, 0, 0)},
      {"2^31 - 1 normals", withCounts(0, 0x7FFFFFFF, 0, 0)},
      {"2^31 - 1 texture coordinates", withCounts(0, 0, 0x7FFFFFFF, 0)},
      {"2^31 - 1 face groups", withCounts(0, 0, 0, 0x7FFFFFFF)},
      {"2^31 - 1 indices", hugeGroup},
      {"2^31 - 1 mesh objects", VMGHeader(0x7FFFFFFF)},
      {"an index past the vertices", VMGFile({badIndex})},
      {"a negative index", VMGFile({negativeIndex})},
      {"mode 3", VMGFile({badMode})},
  };
  for (const auto& [what, data] : cases)
    for (bool compressed : {false, true}) {
      const QByteArray bytes = compressed ? Zlib(data) : data;
      TGLFreeForm mesh;
      QString error;
      EXPECT_FALSE(LoadVMGData(mesh, bytes.constData(), size_t(bytes.size()), compressed, &error))
          << what << (compressed ? " (compressed)" : "");
      EXPECT_FALSE(error.isEmpty()) << what;
      for (int m = 0; m < mesh.MeshObjectCount(); ++m)
        for (const TGLFaceGroup& g : mesh.MeshObject(m)->FaceGroups)
          for (int32_t i : g.VertexIndices)
            EXPECT_TRUE(i >= 0 && size_t(i) < mesh.MeshObject(m)->Vertices.size()) << what;
    }

  // A bomb: a header that claims the inflation cap's worth of vertices, then a gigabyte of zeros in about a
  // megabyte. Refused when the count passes what the cap still allows; the rest is never inflated.
  const QByteArray bomb = ZeroBomb(withCounts(int32_t(VMGCMaxInflatedSize / 12), 0, 0, 0), 1024);
  ASSERT_LT(bomb.size(), 2 << 20);
  TGLFreeForm mesh;
  QString error;
  EXPECT_FALSE(LoadVMGData(mesh, bomb.constData(), size_t(bomb.size()), true, &error));
  EXPECT_TRUE(error.contains(QLatin1String("more than the file can hold"))) << error.toStdString();
  // The same zeros without a header: no magic, refused after ten bytes.
  const QByteArray onlyZeros = ZeroBomb(QByteArray(), 1024);
  EXPECT_FALSE(LoadVMGData(mesh, onlyZeros.constData(), size_t(onlyZeros.size()), true, &error));
  // A valid mesh followed by the gigabyte: read, the trailing zeros never inflated.
  const QByteArray tail = ZeroBomb(VMGFile({PlainTriangle()}), 1024);
  EXPECT_TRUE(LoadVMGData(mesh, tail.constData(), size_t(tail.size()), true, &error)) << error.toStdString();
  // A stream made by the helper is a sound zlib stream.
  const QByteArray small = ZeroBomb(VMGFile({PlainTriangle()}), 2);
  QByteArray inflated(int(small.size()) + (2 << 20) + 200, 0);
  uLongf inflatedSize = uLongf(inflated.size());
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &inflatedSize,
                       reinterpret_cast<const Bytef*>(small.constData()), uLong(small.size())),
            Z_OK);
  EXPECT_EQ(inflatedSize, uLongf(VMGFile({PlainTriangle()}).size() + (2 << 20)));
  // Empty face groups take more memory than file: 60 million of them, within the inflation cap, are refused before
  // any is made.
  const QByteArray manyGroups = Zlib(withCounts(0, 0, 0, 60000000) + QByteArray(4096, '\0'));
  EXPECT_FALSE(LoadVMGData(mesh, manyGroups.constData(), size_t(manyGroups.size()), true, &error));
  EXPECT_TRUE(error.contains(QLatin1String("in memory"))) << error.toStdString();
  // A count within the cap that the stream does not back ends with the stream, having read it piece by piece.
  const QByteArray shortStream = Zlib(withCounts(1 << 20, 0, 0, 0) + QByteArray(64, '\0'));
  EXPECT_FALSE(LoadVMGData(mesh, shortStream.constData(), size_t(shortStream.size()), true, &error));
  EXPECT_TRUE(error.contains(QLatin1String("ends before"))) << error.toStdString();
}

// The outside reader agrees with ours on the facet count. admesh takes a file for binary only when a byte above 127
// follows the header, which the negative coordinates of a centred cube give.
TEST_F(MeshFiles, AdmeshReadsOurFilesWithOurFacetCount) {
  std::vector<TTriangle> cube = CubeTriangles(10);
  for (TTriangle& t : cube)
    for (glm::vec3& v : t) v -= glm::vec3(5);
  for (const auto& [name, data] :
       {std::pair{"cube_bin.stl", BinarySTL(cube, "cube")}, std::pair{"cube_ascii.stl", AsciiSTL(cube)}}) {
    const QString file = Write(QString::fromLatin1(name), data);
    TGLFreeForm mesh;
    ASSERT_TRUE(mesh.LoadFromFile(file));
    QProcess admesh;
    admesh.start(QStringLiteral(VX_ADMESH), {QStringLiteral("--no-check"), file});
    ASSERT_TRUE(admesh.waitForFinished(20000)) << name;
    const QString out = QString::fromUtf8(admesh.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Number of facets\\s*:\\s*(\\d+)")).match(out);
    ASSERT_TRUE(m.hasMatch()) << name << out.toStdString();
    EXPECT_EQ(m.captured(1).toLongLong(), mesh.TriangleCount()) << name;
    EXPECT_EQ(mesh.TriangleCount(), 12);
  }
}
