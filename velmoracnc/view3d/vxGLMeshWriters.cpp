/*
 * Saves a free-form mesh as binary STL. WriteMeshFile chooses by the extension and hands over to
 * WriteSTLFile, which turns the triangles of each mesh object into 50-byte facets, gathers them in
 * a chunk and passes full chunks to the device given by WriteFileAtomic. The number of facets is
 * known only at the end, so the writer then seeks back to fill it in and needs a seekable device.
 */
#include "vxGLMeshWriters.h"

#include "vxFileUtils.h"

#include <QFileInfo>
#include <QIODevice>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr size_t STLWriteHeaderSize = 80;
constexpr size_t STLWriteFacetSize = 50;  // normal, three corners, attribute word
// A full chunk is 8192 * 50 = 409600 bytes, so the device gets few large writes instead of one per
// facet.
constexpr size_t STLFacetsPerChunk = 8192;

// Our header; a binary file must not start with "solid", or readers that look at the first word take it for text.
constexpr char STLHeaderText[] = "binary STL, VelmoraCNC";

// Shifting makes the byte order independent of the machine: 0x01020304 is stored as 04 03 02 01.
void PutUInt32LE(char* P, uint32_t V) {
  for (int i = 0; i < 4; ++i) P[i] = char((V >> (8 * i)) & 0xFF);
}

void PutFloatLE(char* P, float V) {
  uint32_t bits;
  std::memcpy(&bits, &V, sizeof bits);
  PutUInt32LE(P, bits);
}

void PutVec3LE(char* P, const glm::vec3& V) {
  PutFloatLE(P, V.x);
  PutFloatLE(P + 4, V.y);
  PutFloatLE(P + 8, V.z);
}

bool HasExtension(const QString& FileName, const char* Extension) {
  return QFileInfo(FileName).suffix().compare(QLatin1String(Extension), Qt::CaseInsensitive) == 0;
}

}  // namespace

bool IsWritableMeshFile(const QString& FileName) { return HasExtension(FileName, "stl"); }

bool WriteMeshFile(const QString& FileName, const TGLFreeForm& Mesh, const glm::vec3& Translation, QString& Error) {
  if (IsWritableMeshFile(FileName)) return WriteSTLFile(FileName, Mesh, Translation, Error);
  Error = QStringLiteral("%1: not a mesh file that the scene writes (STL)").arg(FileName);
  return false;
}

bool WriteSTLFile(const QString& FileName, const TGLFreeForm& Mesh, const glm::vec3& Translation, QString& Error) {
  const int64_t facets = Mesh.TriangleCount();
  if (facets > int64_t(std::numeric_limits<uint32_t>::max())) {
    Error = QStringLiteral("%1: %2 facets are more than an STL file counts").arg(FileName).arg(facets);
    return false;
  }
  auto write = [&](QIODevice& Out) {
    // The braces zero the rest of the header and the four count bytes, which hold the place until
    // the real count is known.
    std::array<char, STLWriteHeaderSize + 4> prefix{};
    std::memcpy(prefix.data(), STLHeaderText, sizeof STLHeaderText - 1);
    // Face groups may leave out triangles with bad indices: the count is that of the facets written, set below.
    uint32_t written = 0;
    if (Out.write(prefix.data(), qint64(prefix.size())) != qint64(prefix.size())) return false;
    std::vector<char> chunk;
    chunk.reserve(STLFacetsPerChunk * STLWriteFacetSize);
    bool ok = true;
    // Once a write has failed, ok stays false and later calls write nothing.
    auto flush = [&] {
      ok = ok && Out.write(chunk.data(), qint64(chunk.size())) == qint64(chunk.size());
      chunk.clear();
    };
    for (int m = 0; m < Mesh.MeshObjectCount() && ok; ++m) {
      const TGLMeshObject& mo = *Mesh.MeshObject(m);
      mo.ForEachTriangle([&](size_t A, size_t B, size_t C) {
        // The callback cannot end the walk, so after a failure the remaining triangles are passed
        // over here.
        if (!ok) return;
        const glm::vec3 a = mo.Vertices[A] + Translation, b = mo.Vertices[B] + Translation,
                        c = mo.Vertices[C] + Translation;
        const size_t at = chunk.size();
        chunk.resize(at + STLWriteFacetSize);
        char* p = chunk.data() + at;
        PutVec3LE(p, FacetNormal(a, b, c));
        PutVec3LE(p + 12, a);
        PutVec3LE(p + 24, b);
        PutVec3LE(p + 36, c);
        p[48] = p[49] = 0;
        ++written;
        if (chunk.size() >= STLFacetsPerChunk * STLWriteFacetSize) flush();
      });
    }
    // Writes the last, partly filled chunk; it must come before the seek, or those facets would
    // land behind the count.
    flush();
    if (!ok) return false;
    char count[4];
    PutUInt32LE(count, written);
    return Out.seek(STLWriteHeaderSize) && Out.write(count, 4) == 4;
  };
  QString why;
  if (WriteFileAtomic(FileName, write, &why)) return true;
  Error = QStringLiteral("%1: the STL file cannot be written: %2").arg(FileName, why);
  return false;
}
