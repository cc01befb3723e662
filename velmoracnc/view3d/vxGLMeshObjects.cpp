/*
 * Implements mesh objects and the free-form object that owns them. Files are read into a separate
 * list that replaces the current one in a single step, so a failed read changes nothing. Methods
 * that alter the list report a structure change, while code that edits a mesh object in place has
 * to call MeshChanged itself.
 */
#include "vxGLMeshObjects.h"

#include "vxGLMeshReaders.h"
#include "vxGLMeshWriters.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <cmath>

glm::vec3 FacetNormal(const glm::vec3& A, const glm::vec3& B, const glm::vec3& C, const glm::vec3& Fallback) {
  // Worked in double so that the squares of very small or very large edges neither vanish nor
  // overflow as they could in float.
  const glm::dvec3 n = glm::cross(glm::dvec3(B) - glm::dvec3(A), glm::dvec3(C) - glm::dvec3(A));
  const double len = glm::length(n);
  if (len > 0 && std::isfinite(len)) return glm::vec3(n / len);
  const double flen = glm::length(glm::dvec3(Fallback));
  if (flen > 0 && std::isfinite(flen)) return glm::vec3(glm::dvec3(Fallback) / flen);
  return glm::vec3(0);
}

int64_t TGLMeshObject::TriangleCount() const {
  switch (Mode) {
    case momTriangles: return static_cast<int64_t>(Vertices.size() / 3);
    // After the first two vertices, each further one adds a triangle: 5 vertices give 3.
    case momTriangleStrip: return Vertices.size() >= 3 ? static_cast<int64_t>(Vertices.size() - 2) : 0;
    case momFaceGroups: {
      int64_t n = 0;
      for (const TGLFaceGroup& g : FaceGroups) n += static_cast<int64_t>(g.VertexIndices.size() / 3);
      return n;
    }
  }
  return 0;
}

void TGLMeshObject::BuildFacetNormals() {
  if (Mode != momTriangles) return;
  // Vertices left over after the last whole triangle keep a zero normal: of 7 vertices, the
  // seventh belongs to no triangle. The list still matches the vertex list in length.
  Normals.assign(Vertices.size(), glm::vec3(0));
  ForEachTriangle([this](size_t A, size_t B, size_t C) {
    Normals[A] = Normals[B] = Normals[C] = FacetNormal(Vertices[A], Vertices[B], Vertices[C]);
  });
}

bool TGLMeshObject::GetExtents(glm::vec3& Min, glm::vec3& Max) const {
  if (Vertices.empty()) return false;
  Min = Max = Vertices.front();
  for (const glm::vec3& v : Vertices) {
    Min = glm::min(Min, v);
    Max = glm::max(Max, v);
  }
  return true;
}

TGLMeshObject* TGLFreeForm::MeshObject(int Index) const {
  return Index >= 0 && Index < MeshObjectCount() ? FMeshObjects[size_t(Index)].get() : nullptr;
}

TGLMeshObject* TGLFreeForm::AddMeshObject() {
  FMeshObjects.push_back(std::make_unique<TGLMeshObject>());
  // The notice goes out while the new object is still empty, so a caller that fills it through the
  // returned pointer must call MeshChanged afterwards.
  StructureChanged();
  return FMeshObjects.back().get();
}

void TGLFreeForm::AddMeshObject(std::unique_ptr<TGLMeshObject> Object) {
  if (!Object) return;
  FMeshObjects.push_back(std::move(Object));
  StructureChanged();
}

void TGLFreeForm::ClearMeshObjects() {
  if (FMeshObjects.empty()) return;
  FMeshObjects.clear();
  StructureChanged();
}

void TGLFreeForm::SetMeshObjects(std::vector<std::unique_ptr<TGLMeshObject>> Objects) {
  FMeshObjects = std::move(Objects);
  StructureChanged();
}

std::vector<std::unique_ptr<TGLMeshObject>> TGLFreeForm::TakeMeshObjects() {
  std::vector<std::unique_ptr<TGLMeshObject>> objects = std::move(FMeshObjects);
  // A moved-from vector has no specified content in general, so it is emptied explicitly.
  FMeshObjects.clear();
  if (!objects.empty()) StructureChanged();
  return objects;
}

int64_t TGLFreeForm::TriangleCount() const {
  int64_t n = 0;
  for (const auto& m : FMeshObjects) n += m->TriangleCount();
  return n;
}

bool TGLFreeForm::GetExtents(glm::vec3& Min, glm::vec3& Max) const {
  bool any = false;
  for (const auto& m : FMeshObjects) {
    glm::vec3 lo, hi;
    if (!m->GetExtents(lo, hi)) continue;
    // The first box found is taken as it is, because Min and Max may hold anything on entry. They
    // stay untouched when no mesh object has vertices.
    Min = any ? glm::min(Min, lo) : lo;
    Max = any ? glm::max(Max, hi) : hi;
    any = true;
  }
  return any;
}

bool TGLFreeForm::LoadFromFile(const QString& FileName, QString* ErrorText) {
  std::vector<std::unique_ptr<TGLMeshObject>> objects;
  QString error;
  if (!ReadMeshFile(FileName, objects, error)) {
    if (ErrorText) *ErrorText = error;
    return false;
  }
  SetMeshObjects(std::move(objects));
  return true;
}

bool TGLFreeForm::SaveToFile(const QString& FileName, const glm::vec3& Translation, QString* ErrorText) const {
  QString error;
  if (WriteMeshFile(FileName, *this, Translation, error)) return true;
  if (ErrorText) *ErrorText = error;
  return false;
}
