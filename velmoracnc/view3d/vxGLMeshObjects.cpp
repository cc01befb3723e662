#include "vxGLMeshObjects.h"

#include "vxGLMeshReaders.h"

#include <glm/common.hpp>

int64_t TGLMeshObject::TriangleCount() const {
  switch (Mode) {
    case momTriangles: return static_cast<int64_t>(Vertices.size() / 3);
    case momTriangleStrip: return Vertices.size() >= 3 ? static_cast<int64_t>(Vertices.size() - 2) : 0;
    case momFaceGroups: {
      int64_t n = 0;
      for (const TGLFaceGroup& g : FaceGroups) n += static_cast<int64_t>(g.VertexIndices.size() / 3);
      return n;
    }
  }
  return 0;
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
