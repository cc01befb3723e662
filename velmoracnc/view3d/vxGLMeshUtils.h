// The 3D view's mesh type and mesh files: the free-form mesh that overlays its sharp edges as lines
// (TGLFreeFormSharpEdges), the edge analysis behind it (TMeshEdgesList), the mesh file types by extension, and the
// reader of the program's own binary mesh files VMG and VMGC (a VMG file compressed as one zlib stream).
//
// VMG layout, little-endian, no padding: "GLFF", version (uint16, must be 1), mesh object count (int32); then per
// mesh object the vertex, normal, texture-coordinate and face-group counts (int32 each) and a mode byte (0 plain
// triangles, 1 triangle strip, 2 face groups), followed by the vertices and normals (three floats each), the texture
// coordinates (two floats each) and the face groups (an int32 index count and that many int32 vertex indices each).
// A count of 0 or below means that nothing of that kind follows; bytes after the last mesh object are not read.
//
// Mesh files are untrusted: every count is checked against the bytes that can still follow before anything is
// allocated (for VMGC: against what the inflation cap still allows) and against what the mesh may take in memory,
// inflation stops at VMGCMaxInflatedSize, mode bytes and face-group indices are checked, and nothing reads outside a
// list.
#pragma once

#include "vxGLMeshObjects.h"
#include "vxGLSceneLines.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class TCNCLogManager;

// Mesh file types by the extension of the file name (any case).
enum TMeshFileType : uint8_t { mft_None = 0, mft_OBJ = 1, mft_STL = 2, mft_VMG = 3, mft_VMGC = 4 };
uint8_t GetMeshFileType(const QString& FileName);

// The most bytes a VMGC file may inflate to: far above any machine part, far below what would hurt the program.
constexpr uint64_t VMGCMaxInflatedSize = uint64_t(256) << 20;
// The most memory a mesh read from a VMG or VMGC file may take (counted before it is allocated).
constexpr uint64_t VMGMaxMemory = uint64_t(1) << 30;

// Reads a VMG or VMGC file (by its extension) into the mesh: true when the whole file was read. A missing file, a
// bad magic or version, or a bad zlib stream leave the mesh as it was; a failure after the header (a short file, a
// bad count, mode byte or index, an inflation past the cap) leaves the mesh objects read so far in the mesh.
// ErrorText, when given, says why it failed.
bool LoadVMGFile(TGLFreeForm* Mesh, const QString& FileName, QString* ErrorText = nullptr);
// The same from bytes in memory (Compressed: a VMGC stream).
bool LoadVMGData(TGLFreeForm& Mesh, const char* Data, size_t Size, bool Compressed, QString* ErrorText = nullptr);

// Three entries per triangle: the vertices (normals) of the mesh's triangles. A mesh object of plain triangles gives
// its whole vertex (normal) list; any other mode gives, face group by face group, the vertices (normals) its indices
// name, three indices at a time (a remainder is dropped). Nothing when an index lies outside the list it names.
std::optional<std::vector<glm::vec3>> ExtractTriangleVertices(const TGLFreeForm* Mesh);
std::optional<std::vector<glm::vec3>> ExtractTriangleNormals(const TGLFreeForm* Mesh);

// The triangle sides that lie on one edge: most edges have one or two.
class TMeshEdgeNormals {
 public:
  int Count() const { return FCount; }
  int32_t operator[](int Index) const { return Index < 2 ? FInline[Index] : FMore[size_t(Index - 2)]; }
  void Add(int32_t Corner);

 private:
  int32_t FInline[2] = {0, 0};
  int FCount = 0;
  std::vector<int32_t> FMore;
};

struct TMeshEdgeInfo {
  bool IsSharp = false;
  int32_t EdgeA = 0;  // index in the triangle-vertex list of the edge's first end, as first met
  int32_t EdgeB = 0;  // of its second end
  // Per triangle side on this edge, the corner at which it starts (an index into the triangle-normal list).
  TMeshEdgeNormals Normals;
};
using PMeshEdgeInfo = TMeshEdgeInfo*;

// The edges of a mesh of one mesh object. Two triangles share an edge only when the coordinates of its ends are equal
// bit for bit (the key is the 24 bytes of the two end points).
class TMeshEdgesList {
 public:
  int Capacity() const { return FCapacity; }
  // Nothing when Value equals the capacity; items at and beyond Value are released when the list is longer.
  void SetCapacity(int Value);
  int Count() const { return static_cast<int>(FItems.size()); }
  // nullptr outside 0 .. Count - 1.
  PMeshEdgeInfo GetItems(int Index);
  const TMeshEdgeInfo* GetItems(int Index) const;
  // Releases all items and forgets the mesh and its triangle lists.
  void Clear();

  // Builds the edge list of a mesh that holds exactly one mesh object whose triangles read without a bad index and
  // whose triangle-normal list is as long as its triangle-vertex list; false (and an empty list) otherwise.
  bool UpdateList(const TGLFreeForm* Mesh);
  // Marks the sharp edges for an angle in degrees: border edges (one side), and edges where some pair of sides'
  // normals has a dot product of at most cos(Angle). False when no mesh was analysed.
  bool UpdateAngle(float Angle);
  // The mesh-data log (only while a log target is set, see SetMeshDataLog).
  void LogMeshData() const;

  const TGLFreeForm* Mesh() const { return FMesh; }
  const std::optional<std::vector<glm::vec3>>& MeshVertices() const { return FMeshVertices; }

 private:
  bool BuildList(const TGLFreeForm* Mesh);

  int FCapacity = 0;
  std::vector<TMeshEdgeInfo> FItems;
  const TGLFreeForm* FMesh = nullptr;
  std::optional<std::vector<glm::vec3>> FMeshNormals;
  std::optional<std::vector<glm::vec3>> FMeshVertices;
};

// Where every sharp-edge update writes the triangle data of its mesh while the "/log_mesh_data" switch is on;
// nullptr (the default) writes nothing. The log must outlive its use here.
void SetMeshDataLog(TCNCLogManager* Log);

// A free-form mesh that can overlay its sharp edges as lines: the edges where two faces meet at EdgesAngle degrees
// or more, and the border edges of one face only. The edge lines are a child of the mesh (segment mode, node
// colours, anti-aliased), so they follow its position, scale and visibility.
class TGLFreeFormSharpEdges : public TGLFreeForm {
 public:
  TGLFreeFormSharpEdges();

  bool LoadFromFile(const QString& FileName, QString* ErrorText = nullptr) override;

  float EdgesAngle() const { return FEdgesAngle; }
  void SetEdgesAngle(float Value);
  bool EdgesVisible() const { return FEdgesVisible; }
  void SetEdgesVisible(bool Value);
  float EdgesSize() const { return FEdgesSize; }
  void SetEdgesSize(float Value);
  float EdgesAlpha() const { return FEdgesColor.a; }
  void SetEdgesAlpha(float Value);
  const TGLColor& EdgesColor() const { return FEdgesColor; }
  void SetEdgesColor(const TGLColor& Value);
  // Line nodes: two per drawn edge.
  int EdgesCount() const { return FEdgesLines->NodeCount(); }
  bool EdgesNeedUpdate() const { return FEdgesNeedUpdate; }
  // Marks the edges as no longer matching the mesh; recomputed at once while they are shown.
  void MarkEdgesForUpdate();

  void UpdateEdges();
  void ClearEdges() { FEdgesLines->ClearNodes(); }
  TGLSceneLines* EdgesLines() const { return FEdgesLines; }
  const TMeshEdgesList& EdgesList() const { return FEdgesList; }

 private:
  float FEdgesAngle = 25;
  TGLColor FEdgesColor{0, 0, 0, 1};
  TGLSceneLines* FEdgesLines;
  TMeshEdgesList FEdgesList;
  bool FEdgesNeedUpdate = true;
  float FEdgesSize = 2;
  bool FEdgesVisible = false;
};
