// The point-cloud file of a 3D scan: the input is the file. A file that loads is written again and must read back to
// the same settings and points; its mesh is built (on a grid kept small) in the mode the input's size picks.
#include "FuzzSupport.h"
#include "vxGLMeshObjects.h"
#include "vxScan3DManager.h"

#include <QLoggingCategory>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

bool SameScan(TScan3DManager& A, TScan3DManager& B) {
  const TScan3DSettings& a = A;
  const TScan3DSettings& b = B;
  if (a.ScanMode != b.ScanMode || a.ScanAxis != b.ScanAxis || a.ScanSizeX != b.ScanSizeX ||
      a.ScanResolutionY != b.ScanResolutionY || a.ScanLaserMeasureAtLower != b.ScanLaserMeasureAtLower ||
      a.ScanLaserLinearizationPoints != b.ScanLaserLinearizationPoints ||
      a.ScanLaserLinearizationPs != b.ScanLaserLinearizationPs ||
      a.ScanLaserLinearizationMs != b.ScanLaserLinearizationMs || A.ScanData().Count() != B.ScanData().Count())
    return false;
  for (int32_t r = 0; r < A.ScanData().GetCountRows(0); ++r)
    if (!A.ScanData().GetData(0, r)->IsEqualTo(B.ScanData().GetData(0, r))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    QLoggingCategory::setFilterRules(QStringLiteral("vx.process.warning=false"));
    return true;
  }();
  (void)quiet;
  const QString file = QString::fromStdString(vxfuzz::WriteScratch("scan.txt", data, size));
  TScan3DManager m;
  m.SetMeshCellsLimit(20000);
  if (!m.LoadAcquiredData(file)) {
    if (m.ScanData().Count() != 0 || m.ScanLaserLinearizationPoints != 0) __builtin_trap();  // a failed load is empty
    return 0;
  }
  const QString again = QString::fromStdString((vxfuzz::ScratchDir() / "again.txt").string());
  TScan3DManager back;
  if (!m.SaveAcquiredData(again) || !back.LoadAcquiredData(again) || !SameScan(m, back)) __builtin_trap();

  m.SetScanMeshColorMode(size % 2 ? sccm_FullSpectrum : sccm_FixedColor);
  m.RemoveScanDataZigZagAfterAcquiring();
  TGLFreeForm mesh;
  m.CreateMesh(mesh, nullptr, TScannedFilterMode(size % (scfm_CMA_Insane + 1)));
  if (mesh.MeshObjectCount() == 1) {
    const TGLMeshObject& o = *mesh.MeshObject(0);
    if (o.Normals.size() != o.Vertices.size()) __builtin_trap();
  }
  return 0;
}
