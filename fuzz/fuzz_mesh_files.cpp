// The readers of mesh files. The first byte picks the reader, the rest is the file:
//   0 STL (binary or ASCII), 1 OBJ, 2 VMG, 3 VMGC (a VMG file as one zlib stream).
// Whatever was read is then analysed for its sharp edges and turned into the geometry that the viewer draws.
#include "vxGLGeometry.h"
#include "vxGLMeshReaders.h"
#include "vxGLMeshUtils.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* file = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;
  TGLFreeFormSharpEdges mesh;
  QString error;
  bool ok = false;
  switch (data[0] % 4) {
    case 0:
    case 1: {
      auto object = std::make_unique<TGLMeshObject>();
      ok = data[0] % 4 == 0 ? ReadSTLData(file, length, *object, error)
                            : ReadOBJText(std::string_view(file, length), QString(), *object, error);
      if (ok) mesh.AddMeshObject(std::move(object));
      break;
    }
    case 2: ok = LoadVMGData(mesh, file, length, false, &error); break;
    case 3: ok = LoadVMGData(mesh, file, length, true, &error); break;
  }
  if (!ok && error.isEmpty()) __builtin_trap();  // a refusal always says why
  mesh.SetEdgesVisible(true);
  BuildFreeFormGeometry(mesh);
  ExtractTriangleNormals(&mesh);
  return 0;
}
