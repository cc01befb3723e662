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

class TGLMeshObject {
 public:
  QString Name;
  TGLMeshObjectMode Mode = momTriangles;
  std::vector<glm::vec3> Vertices;
  std::vector<glm::vec3> Normals;
  std::vector<glm::vec2> TexCoords;
  std::vector<TGLFaceGroup> FaceGroups;

  // Triangles as the mode reads them (indices out of range counted too).
  int64_t TriangleCount() const;
  // Axis-aligned box of the vertices; false for an object without vertices.
  bool GetExtents(glm::vec3& Min, glm::vec3& Max) const;
};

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
  int64_t TriangleCount() const;
  // Box of every mesh object's vertices in local coordinates; false when there are none.
  bool GetExtents(glm::vec3& Min, glm::vec3& Max) const;

  // Reads an OBJ or STL file (chosen by the extension, any case) in place of the mesh objects. On failure the mesh
  // objects stay as they were, the result is false and ErrorText (when given) says why.
  virtual bool LoadFromFile(const QString& FileName, QString* ErrorText = nullptr);

  // Draw the materials named by the face groups (from this object's material library) instead of its own.
  bool UseMeshMaterials() const { return FUseMeshMaterials; }
  void SetUseMeshMaterials(bool Value) { SetDrawParam(FUseMeshMaterials, Value); }

  // Tells the scene that the mesh objects were changed in place.
  void MeshChanged() { StructureChanged(); }

 private:
  std::vector<std::unique_ptr<TGLMeshObject>> FMeshObjects;
  bool FUseMeshMaterials = true;
};
