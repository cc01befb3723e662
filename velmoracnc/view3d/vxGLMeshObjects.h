// Meshes of the scene graph. A free-form object holds mesh objects; a mesh object holds vertex, normal and texture
// coordinate lists and is drawn in one of three modes: plain triangles (every three vertices), a triangle strip, or
// face groups (lists of vertex indices read three at a time; the index of a vertex also picks its normal).
//
// Mesh files of the kinds the scene library reads (OBJ and STL) are read by TGLFreeForm::LoadFromFile; the
// program's own VMG files are read in vxGLMeshUtils. Lists and indices come from files: nothing that draws, picks or
// analyses a mesh may trust an index, so every user checks indices against the lists it reads (an index outside
// them skips its triangle, or fails the analysis).
#pragma once

#include "vxGLPrimitives.h"

#include <QString>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

enum TGLMeshObjectMode : uint8_t { momTriangles, momTriangleStrip, momFaceGroups };

// A list of vertex indices, read three at a time as triangles; a remainder of one or two indices draws nothing.
struct TGLFaceGroup {
  std::vector<int32_t> VertexIndices;
  QString MaterialName;
};

// The unit normal of the triangle A, B, C (right-handed order); Fallback, made unit, when the triangle has no area
// or the numbers are not finite (zero when Fallback has no length either).
glm::vec3 FacetNormal(const glm::vec3& A, const glm::vec3& B, const glm::vec3& C,
                      const glm::vec3& Fallback = glm::vec3(0));

class TGLMeshObject {
 public:
  QString Name;
  TGLMeshObjectMode Mode = momTriangles;
  std::vector<glm::vec3> Vertices;
  std::vector<glm::vec3> Normals;
  std::vector<glm::vec2> TexCoords;
  std::vector<TGLColor> Colors;  // one per vertex, or none (the material's colour)
  std::vector<TGLFaceGroup> FaceGroups;

  // Triangles as the mode reads them (indices out of range counted too).
  int64_t TriangleCount() const;
  // Axis-aligned box of the vertices; false for an object without vertices.
  bool GetExtents(glm::vec3& Min, glm::vec3& Max) const;
  // Calls Visit(a, b, c) with the vertex indices of every triangle as the mode reads them; a face group's triangle
  // with an index outside the vertex list is left out.
  template <class F>
  void ForEachTriangle(F&& Visit) const;
  // Plain triangles: the normal list becomes one normal per vertex, the facet normal of its triangle (what building
  // normals gives for vertices that no two triangles share). The other modes are left alone.
  void BuildFacetNormals();
};

template <class F>
void TGLMeshObject::ForEachTriangle(F&& Visit) const {
  const size_t n = Vertices.size();
  switch (Mode) {
    case momTriangles:
      for (size_t i = 0; i + 2 < n; i += 3) Visit(i, i + 1, i + 2);
      break;
    case momTriangleStrip:
      for (size_t i = 0; i + 2 < n; ++i) {
        const bool odd = i & 1;
        Visit(odd ? i + 1 : i, odd ? i : i + 1, i + 2);
      }
      break;
    case momFaceGroups:
      for (const TGLFaceGroup& g : FaceGroups)
        for (size_t i = 0; i + 2 < g.VertexIndices.size(); i += 3) {
          const int32_t a = g.VertexIndices[i], b = g.VertexIndices[i + 1], c = g.VertexIndices[i + 2];
          if (a < 0 || b < 0 || c < 0 || size_t(a) >= n || size_t(b) >= n || size_t(c) >= n) continue;
          Visit(size_t(a), size_t(b), size_t(c));
        }
      break;
  }
}

class TGLFreeForm : public TGLSceneObject {
 public:
  TGLObjectKind Kind() const override { return TGLObjectKind::FreeForm; }

  int MeshObjectCount() const { return static_cast<int>(FMeshObjects.size()); }
  // nullptr outside the list.
  TGLMeshObject* MeshObject(int Index) const;
  TGLMeshObject* AddMeshObject();
  void AddMeshObject(std::unique_ptr<TGLMeshObject> Object);
  void ClearMeshObjects();
  // Replaces all mesh objects at once.
  void SetMeshObjects(std::vector<std::unique_ptr<TGLMeshObject>> Objects);
  // Hands every mesh object over to the caller; the object is left without mesh objects.
  std::vector<std::unique_ptr<TGLMeshObject>> TakeMeshObjects();
  int64_t TriangleCount() const;
  // Box of every mesh object's vertices in local coordinates; false when there are none.
  bool GetExtents(glm::vec3& Min, glm::vec3& Max) const;

  // Reads an OBJ or STL file (chosen by the extension, any case) in place of the mesh objects. On failure the mesh
  // objects stay as they were, the result is false and ErrorText (when given) says why.
  virtual bool LoadFromFile(const QString& FileName, QString* ErrorText = nullptr);
  // Writes the mesh objects, every vertex moved by Translation, to a file of the kind the extension names (".stl" in
  // any case: binary STL); the file is replaced whole or not at all. False, with ErrorText, for another extension or
  // a failed write.
  bool SaveToFile(const QString& FileName, const glm::vec3& Translation = glm::vec3(0),
                  QString* ErrorText = nullptr) const;

  // Draw the materials named by the face groups (from this object's material library) instead of its own.
  void SetUseMeshMaterials(bool Value) { SetDrawParam(FUseMeshMaterials, Value); }

  // Tells the scene that the mesh objects were changed in place.
  void MeshChanged() { StructureChanged(); }

 private:
  std::vector<std::unique_ptr<TGLMeshObject>> FMeshObjects;
  bool FUseMeshMaterials = true;
};
