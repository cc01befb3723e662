/*
 * Reads STL and OBJ files into mesh objects. ReadMeshFile picks the format by extension; the file
 * is mapped into memory and its bytes go to a parser that works on plain data. STL data becomes
 * unshared triangles with one normal per facet, whether binary or text, while OBJ text becomes
 * face groups whose indices point into shared vertex, normal and texture coordinate lists. Parsers
 * report failure through a false result and an error text, to which the file functions add the
 * file name.
 */
#include "vxGLMeshReaders.h"

#include "vxRegularFile.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>

#include <tiny_obj_loader.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <tuple>

namespace {

constexpr size_t STLHeaderSize = 80;
constexpr size_t STLBinaryPrefix = 84;  // header and facet count
// Twelve 4-byte floats and a 2-byte word: 48 + 2 = 50.
constexpr size_t STLFacetSize = 50;     // normal, three vertices, attribute word

// The value is put together byte by byte, so neither the machine's byte order nor the alignment of
// P matters; with facets 50 bytes apart, many floats do not start on a multiple of four. The bytes
// 00 00 80 3F give 0x3F800000, which is 1.0.
float ReadFloatLE(const char* P) {
  uint32_t bits = uint32_t(uint8_t(P[0])) | uint32_t(uint8_t(P[1])) << 8 | uint32_t(uint8_t(P[2])) << 16 |
                  uint32_t(uint8_t(P[3])) << 24;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

uint32_t ReadUInt32LE(const char* P) {
  // Going through uint8_t first keeps a byte of 0x80 or more from being sign-extended where char
  // is signed.
  return uint32_t(uint8_t(P[0])) | uint32_t(uint8_t(P[1])) << 8 | uint32_t(uint8_t(P[2])) << 16 |
         uint32_t(uint8_t(P[3])) << 24;
}

// The normal is computed from the corners; the one in the file serves only as fallback for a
// triangle without area. Vertices and Normals grow together, three entries per facet.
void AddFacet(TGLMeshObject& Object, const glm::vec3* Corners, const glm::vec3& FileNormal) {
  const glm::vec3 n = FacetNormal(Corners[0], Corners[1], Corners[2], FileNormal);
  for (int k = 0; k < 3; ++k) {
    Object.Vertices.push_back(Corners[k]);
    Object.Normals.push_back(n);
  }
}

// Makes no bounds checks: the caller must have made sure that Data holds the 84-byte prefix and
// Count whole facets.
bool ReadBinarySTL(const char* Data, size_t Count, TGLMeshObject& Object) {
  Object.Vertices.reserve(Count * 3);
  Object.Normals.reserve(Count * 3);
  const char* p = Data + STLBinaryPrefix;
  for (size_t i = 0; i < Count; ++i, p += STLFacetSize) {
    const glm::vec3 fileNormal(ReadFloatLE(p), ReadFloatLE(p + 4), ReadFloatLE(p + 8));
    glm::vec3 c[3];
    for (int k = 0; k < 3; ++k) {
      // The normal takes bytes 0 to 11, so the corners start at 12, 24 and 36. The attribute word
      // at 48 is passed over by the step to the next facet.
      const char* v = p + 12 + 12 * k;
      c[k] = glm::vec3(ReadFloatLE(v), ReadFloatLE(v + 4), ReadFloatLE(v + 8));
    }
    AddFacet(Object, c, fileNormal);
  }
  return true;
}

// Tokens of an ASCII STL file: words separated by white space, with the line they stand on.
class TSTLTokenizer {
 public:
  // The words returned are views into Data, which must outlive them.
  TSTLTokenizer(const char* Data, size_t Size) : FP(Data), FEnd(Data + Size) {}

  // The next word; empty at the end of the text.
  std::string_view Next() {
    while (FP < FEnd && IsSpace(*FP)) {
      // A line break is counted when the next word is sought, not when the current one ends, so an
      // error about the word just read names the line it stands on. SkipLine stops before the
      // break for the same reason, leaving it to be counted here.
      if (*FP == '\n') ++FLine;
      ++FP;
    }
    const char* start = FP;
    while (FP < FEnd && !IsSpace(*FP)) ++FP;
    return std::string_view(start, size_t(FP - start));
  }
  void SkipLine() {
    while (FP < FEnd && *FP != '\n') ++FP;
  }
  int Line() const { return FLine; }

 private:
  static bool IsSpace(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == '\v'; }
  const char* FP;
  const char* FEnd;
  int FLine = 1;
};

// Keywords match in any letter case; Qt folds ASCII letters only, whatever the process locale.
bool SameWord(std::string_view Word, std::string_view Keyword) {
  return QByteArrayView(Word.data(), qsizetype(Word.size()))
             .compare(QByteArrayView(Keyword.data(), qsizetype(Keyword.size())), Qt::CaseInsensitive) == 0;
}

// The whole word must be a number: "1.5mm" is refused, as are the empty word at the end of the
// text and a value outside the float range such as "1e50". from_chars ignores the locale, so the
// decimal separator is a point everywhere.
bool ParseFloat(std::string_view Word, float& Value) {
  const char* first = Word.data();
  if (!Word.empty() && Word.front() == '+') ++first;  // from_chars takes no plus sign
  const auto [end, ec] = std::from_chars(first, Word.data() + Word.size(), Value);
  return ec == std::errc() && end == Word.data() + Word.size();
}

bool ReadASCIISTL(const char* Data, size_t Size, TGLMeshObject& Object, QString& Error) {
  TSTLTokenizer t(Data, Size);
  auto fail = [&](const QString& What) {
    // The message is put in last, so that a place marker such as %1 inside a word quoted from the
    // file is not filled in.
    Error = QStringLiteral("STL text, line %1: %2").arg(t.Line()).arg(What);
    return false;
  };
  // Returns false through fail on a mismatch, so calls can be chained with || and the first
  // mismatch leaves its message in Error. At most 40 bytes of the word found are quoted.
  auto expect = [&](std::string_view Keyword) {
    const std::string_view w = t.Next();
    if (SameWord(w, Keyword)) return true;
    return fail(QStringLiteral("\"%1\" expected, \"%2\" found")
                    .arg(QString::fromLatin1(Keyword.data(), qsizetype(Keyword.size())),
                         QString::fromUtf8(w.data(), qsizetype(std::min<size_t>(w.size(), 40)))));
  };
  auto readVector = [&](glm::vec3& V) {
    for (int k = 0; k < 3; ++k)
      if (!ParseFloat(t.Next(), V[k])) return fail(QStringLiteral("a number expected"));
    return true;
  };

  bool sawSolid = false;
  // The empty word ends the loop. Facets of several solids in one file all go into the same mesh
  // object.
  for (std::string_view w = t.Next(); !w.empty(); w = t.Next()) {
    if (SameWord(w, "solid") || SameWord(w, "endsolid")) {
      sawSolid = true;
      // Without this, the words of the name would be read as keywords and fail the test for
      // "facet".
      t.SkipLine();  // the solid's name
      continue;
    }
    if (!SameWord(w, "facet")) return fail(QStringLiteral("\"facet\" expected"));
    // Tested before the three corners are added, so the list never grows past the limit.
    if (int64_t(Object.Vertices.size()) + 3 > MaxMeshCorners) return fail(QStringLiteral("too many facets"));
    glm::vec3 normal(0), c[3];
    if (!expect("normal") || !readVector(normal) || !expect("outer") || !expect("loop")) return false;
    for (glm::vec3& v : c)
      if (!expect("vertex") || !readVector(v)) return false;
    if (!expect("endloop") || !expect("endfacet")) return false;
    AddFacet(Object, c, normal);
  }
  if (!sawSolid) return fail(QStringLiteral("\"solid\" expected"));
  return true;
}

bool StartsWithSolid(const char* Data, size_t Size) {
  size_t i = 0;
  while (i < Size && (Data[i] == ' ' || Data[i] == '\t' || Data[i] == '\r' || Data[i] == '\n')) ++i;
  // Only five characters are compared, so "solidpart" passes here too; ReadASCIISTL then reads it
  // as one word and refuses it.
  return Size - i >= 5 && SameWord(std::string_view(Data + i, 5), "solid");
}

// OBJ corners that share position, normal and texture coordinate share one vertex of the mesh object.
struct TOBJCornerKey {
  int V, N, T;
  // Compares V first, then N, then T, which gives the strict ordering std::map needs to find equal
  // corners.
  bool operator<(const TOBJCornerKey& o) const { return std::tie(V, N, T) < std::tie(o.V, o.N, o.T); }
};

// On success Data points into a mapping that belongs to File, so File has to stay alive and open
// while the data is read.
bool LoadMapped(const QString& FileName, QFile& File, const char*& Data, size_t& Size, QString& Error) {
  QString why;
  if (!OpenRegularFile(FileName, File, &why, kModelFileMaxSize)) {
    Error = QStringLiteral("cannot open %1: %2").arg(FileName, why);
    return false;
  }
  Size = size_t(File.size());
  // An empty file has nothing to map, so Data points at this static byte with Size 0 instead of
  // being null.
  static const char empty = 0;
  Data = &empty;
  if (Size == 0) return true;
  // Mapped, so that even a big file costs no copy.
  if (const uchar* mapped = File.map(0, File.size())) {
    Data = reinterpret_cast<const char*>(mapped);
    return true;
  }
  Error = QStringLiteral("cannot read %1: %2").arg(FileName, File.errorString());
  return false;
}

}  // namespace

bool ReadSTLData(const char* Data, size_t Size, TGLMeshObject& Object, QString& Error) {
  Object = TGLMeshObject();
  Object.Mode = momTriangles;
  if (Size >= STLBinaryPrefix) {
    const uint64_t count = ReadUInt32LE(Data + STLHeaderSize);
    // The exact size decides for binary before the text is looked at, because a binary header may
    // itself begin with "solid". Two facets need 84 + 2 * 50 = 184 bytes; one byte more or less
    // and the data is tried as text. The count is held in 64 bits, so the product cannot wrap.
    if (uint64_t(Size) == STLBinaryPrefix + STLFacetSize * count) {
      if (int64_t(count) * 3 > MaxMeshCorners) {
        Error = QStringLiteral("STL file with %1 facets: more than a mesh can hold").arg(count);
        return false;
      }
      return ReadBinarySTL(Data, size_t(count), Object);
    }
  }
  if (!StartsWithSolid(Data, Size)) {
    Error = Size >= STLBinaryPrefix
                ? QStringLiteral(
                      "not an STL file: %1 bytes do not hold the %2 facets it announces, and it is not text "
                      "starting with \"solid\"")
                      .arg(Size)
                      .arg(ReadUInt32LE(Data + STLHeaderSize))
                : QStringLiteral("not an STL file: too short and not text starting with \"solid\"");
    return false;
  }
  if (!ReadASCIISTL(Data, Size, Object, Error)) {
    // Drops the facets read before the error, so a failed read leaves an empty object.
    Object = TGLMeshObject();
    return false;
  }
  return true;
}

bool ReadSTLFile(const QString& FileName, TGLMeshObject& Object, QString& Error) {
  QFile file(FileName);
  const char* data = nullptr;
  size_t size = 0;
  if (!LoadMapped(FileName, file, data, size, Error)) return false;
  if (!ReadSTLData(data, size, Object, Error)) {
    // Both arguments are filled in by one call, so a percent sign in the file name is not taken
    // for a marker. Errors from LoadMapped name the file already and are passed on as they are.
    Error = QStringLiteral("%1: %2").arg(FileName, Error);
    return false;
  }
  return true;
}

bool ReadOBJText(std::string_view Text, const QString& MaterialFolder, TGLMeshObject& Object, QString& Error) {
  Object = TGLMeshObject();
  Object.Mode = momFaceGroups;
  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warn, err;
  std::istringstream in{std::string(Text)};
  std::unique_ptr<tinyobj::MaterialFileReader> matReader;
  // With an empty folder no material reader is handed to the loader, so no material files are
  // opened.
  if (!MaterialFolder.isEmpty()) {
    std::string folder = MaterialFolder.toStdString();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    matReader = std::make_unique<tinyobj::MaterialFileReader>(folder);
  }
  // The two flags ask for polygons to be split into triangles and for no default vertex colours.
  if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &in, matReader.get(), true, false)) {
    Error = QStringLiteral("OBJ: %1").arg(QString::fromStdString(err).trimmed());
    return false;
  }
  // Numbers of whole entries in the flat float lists, used below as upper limits for the indices.
  const int nv = int(attrib.vertices.size() / 3), nn = int(attrib.normals.size() / 3),
            nt = int(attrib.texcoords.size() / 2);

  // Maps a corner to its vertex in the object, for corners that bring a normal. It is declared
  // outside the loop over shapes, so vertices are shared between groups too. A cube with 8
  // positions, one normal per side and no texture coordinates ends up with 24 vertices instead of
  // 36, as each side shares 4 among its two triangles.
  std::map<TOBJCornerKey, int32_t> shared;
  auto vertexAt = [&](int i) {
    return glm::vec3(attrib.vertices[size_t(3 * i)], attrib.vertices[size_t(3 * i + 1)],
                     attrib.vertices[size_t(3 * i + 2)]);
  };
  for (const tinyobj::shape_t& shape : shapes) {
    // One face group per material of the group, in the order the materials first appear.
    std::map<int, size_t> groupOfMaterial;
    size_t offset = 0;
    for (size_t f = 0; f < shape.mesh.num_face_vertices.size(); ++f) {
      const size_t corners = shape.mesh.num_face_vertices[f];
      // Must come before the address of the first index is taken, since offset could otherwise lie
      // beyond the list.
      if (offset + corners > shape.mesh.indices.size()) {
        Error = QStringLiteral("OBJ: a face of group \"%1\" is cut short").arg(QString::fromStdString(shape.name));
        return false;
      }
      const int material = f < shape.mesh.material_ids.size() ? shape.mesh.material_ids[f] : -1;
      const tinyobj::index_t* idx = &shape.mesh.indices[offset];
      // Advanced before any face is skipped, so that the next face still starts at its own
      // indices.
      offset += corners;
      if (corners != 3) continue;  // triangulated by the reader; anything else is degenerate
      bool valid = true;
      // A position is required, while a negative normal or texture coordinate index means that the
      // corner has none; those two are therefore checked against the upper limit alone.
      for (int k = 0; k < 3; ++k)
        valid = valid && idx[k].vertex_index >= 0 && idx[k].vertex_index < nv && idx[k].normal_index < nn &&
                idx[k].texcoord_index < nt;
      if (!valid) {
        Error = QStringLiteral(
                    "OBJ: a face of group \"%1\" refers to a vertex, normal or texture coordinate that "
                    "the file does not hold")
                    .arg(QString::fromStdString(shape.name));
        return false;
      }
      // Stores the place the next face group will take, which comes true when a new material
      // appends its group below. With three groups present, a new material gets 3. An index is
      // kept rather than a reference because appending may move the groups. The map starts empty
      // for each shape, so a material used in two shapes gets a group in both.
      auto [it, added] = groupOfMaterial.try_emplace(material, Object.FaceGroups.size());
      if (added) {
        TGLFaceGroup g;
        // A face without a known material goes to a group whose name stays empty.
        if (material >= 0 && size_t(material) < materials.size())
          g.MaterialName = QString::fromStdString(materials[size_t(material)].name);
        Object.FaceGroups.push_back(std::move(g));
      }
      TGLFaceGroup& group = Object.FaceGroups[it->second];
      // One corner without a normal is enough to use the facet normal for all three. Such corners
      // are not shared, since neighbouring facets would need different normals at the same vertex.
      const bool hasNormals = idx[0].normal_index >= 0 && idx[1].normal_index >= 0 && idx[2].normal_index >= 0;
      const glm::vec3 facet = hasNormals ? glm::vec3(0)
                                         : FacetNormal(vertexAt(idx[0].vertex_index), vertexAt(idx[1].vertex_index),
                                                       vertexAt(idx[2].vertex_index), glm::vec3(0));
      for (int k = 0; k < 3; ++k) {
        // Tested for each corner before it is looked up, so at the limit even a corner that could
        // reuse a vertex fails the read.
        if (int64_t(Object.Vertices.size()) >= MaxMeshCorners) {
          Error = QStringLiteral("OBJ: more vertices than a mesh can hold");
          return false;
        }
        const tinyobj::index_t& c = idx[k];
        int32_t vi;
        if (hasNormals) {
          auto [sit, fresh] =
              shared.try_emplace({c.vertex_index, c.normal_index, c.texcoord_index}, int32_t(Object.Vertices.size()));
          vi = sit->second;
          if (!fresh) {
            group.VertexIndices.push_back(vi);
            continue;
          }
          Object.Normals.push_back(glm::vec3(attrib.normals[size_t(3 * c.normal_index)],
                                             attrib.normals[size_t(3 * c.normal_index + 1)],
                                             attrib.normals[size_t(3 * c.normal_index + 2)]));
        } else {
          vi = int32_t(Object.Vertices.size());
          Object.Normals.push_back(facet);
        }
        Object.Vertices.push_back(vertexAt(c.vertex_index));
        // A missing texture coordinate is stored as zero, which keeps the three lists equally long
        // so that one index serves them all.
        Object.TexCoords.push_back(c.texcoord_index >= 0 ? glm::vec2(attrib.texcoords[size_t(2 * c.texcoord_index)],
                                                                     attrib.texcoords[size_t(2 * c.texcoord_index + 1)])
                                                         : glm::vec2(0));
        group.VertexIndices.push_back(vi);
      }
    }
  }
  return true;
}

bool ReadOBJFile(const QString& FileName, TGLMeshObject& Object, QString& Error) {
  QFile file(FileName);
  const char* data = nullptr;
  size_t size = 0;
  if (!LoadMapped(FileName, file, data, size, Error)) return false;
  // Material files are looked up in the folder of the OBJ file, not in the current directory of
  // the process.
  if (!ReadOBJText(std::string_view(data, size), QFileInfo(FileName).absolutePath(), Object, Error)) {
    Error = QStringLiteral("%1: %2").arg(FileName, Error);
    return false;
  }
  return true;
}

bool ReadMeshFile(const QString& FileName, std::vector<std::unique_ptr<TGLMeshObject>>& Objects, QString& Error) {
  // The part after the last dot: "part.v2.STL" gives "STL", which matches in any case.
  const QString ext = QFileInfo(FileName).suffix();
  auto object = std::make_unique<TGLMeshObject>();
  bool ok;
  if (ext.compare(QLatin1String("stl"), Qt::CaseInsensitive) == 0)
    ok = ReadSTLFile(FileName, *object, Error);
  else if (ext.compare(QLatin1String("obj"), Qt::CaseInsensitive) == 0)
    ok = ReadOBJFile(FileName, *object, Error);
  else {
    Error = QStringLiteral("%1: not a mesh file that the scene reads (OBJ or STL)").arg(FileName);
    return false;
  }
  if (!ok) return false;
  // Reached on success alone. Until here the result lives in a local object, so a failure discards
  // whatever was read and leaves the caller's list as it was.
  Objects.clear();
  Objects.push_back(std::move(object));
  return true;
}
