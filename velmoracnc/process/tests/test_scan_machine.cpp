// The scan data with the real CNC manager connected to the board emulator: the point-cloud file carries the board's
// identity as the manager read it, a mesh built on a worker thread takes the program's mesh colour and is moved into
// the 3D scene frame's scan mesh on the main thread.
#include "ScanTestSupport.h"

#include "ConnectedMachine.h"
#include "SceneFrameTestHost.h"
#include "vxCNCManagerInstance.h"
#include "vxGLGeometry.h"
#include "vxGLSceneHelpers.h"
#include "vxSpectraLibrary.h"

#include <thread>

namespace {

// Test fixture that makes the connected machine's manager the installed one for the length of each
// test, so scan code that looks for the CNC manager finds this one.
class ScanWithMachine : public mmtest::ConnectedMachine {
 protected:
  void BeforeConnect() override { Installed = std::make_unique<TScopedCNCManager>(M()); }
  void TearDown() override {
    // Goes before the base teardown because the installation was built on M(), which belongs to
    // the base fixture.
    Installed.reset();
    ConnectedMachine::TearDown();
  }
  std::unique_ptr<TScopedCNCManager> Installed;
  QTemporaryDir Dir;
};

TEST_F(ScanWithMachine, PointCloudFileCarriesTheBoardsIdentity) {
  ASSERT_TRUE(M().UpdateCNCSystemInfo());
  const TCNCSystemInfo info = M().CNCSystemInfo();
  // Guards the search below: with an empty value it would look for a bare key and pass on a file
  // that carries no identity.
  ASSERT_FALSE(info.FirmwareVersion.isEmpty());
  ASSERT_FALSE(info.OrderCode.isEmpty());
  TScan3DManager m;
  AcquireScan(m, TScanPlan(), TiltedPlane());
  const QString file = Dir.filePath("scan.txt");
  ASSERT_TRUE(m.SaveAcquiredData(file));
  const QString text = QString::fromLatin1(ReadAll(file));
  // The line breaks on both sides make the whole line match, so a cut or longer value fails. The
  // order code is expected without its spaces.
  for (const auto& [key, value] : {std::pair{"#machine_name=", info.MachineName},
                                   {"#firmware_version=", info.FirmwareVersion},
                                   {"#firmware_interface_level=", info.FirmwareInterfaceLevel},
                                   {"#serial_number=", info.SerialNumber},
                                   {"#order_code=", QString(info.OrderCode).remove(u' ')},
                                   {"#pld_version=", info.PLDVersion},
                                   {"#control_software_version=", info.ControlSoftwareVersion}})
    EXPECT_TRUE(text.contains("\r\n" + QLatin1String(key) + value + "\r\n")) << key << value.toStdString();
  TScan3DManager back;
  ASSERT_TRUE(back.LoadAcquiredData(file));
  EXPECT_EQ(ColumnPoints(back.ScanData()), ColumnPoints(m.ScanData()));
}

TEST_F(ScanWithMachine, MeshBuiltOnAWorkerGoesIntoTheSceneFramesScanMesh) {
  M().ProgramSettings()->ScanMeshColor = 0x0080FF;  // orange, red in the low byte
  TSceneFrameFixture scene;
  TGLFreeForm* sceneMesh = scene.O().ScanMesh;
  TGLMaterial& sceneMaterial = scene.F().ScanMeshMaterialLibrary()->ByName(QStringLiteral("Phong"))->Material;
  ASSERT_FALSE(sceneMesh->Visible());

  for (TScanColorMode colours : {sccm_FixedColor, sccm_FullSpectrum}) {
    TScan3DManager m;
    m.SetScanMeshColorMode(colours);
    AcquireScan(m, TScanPlan(), SphereCap(18.0, -0.5));
    // The worker writes only these two locals; the scene's mesh and material stay untouched until
    // the main thread installs the result.
    TGLFreeForm built;
    TGLMaterial builtMaterial = sceneMaterial;
    std::thread worker([&] {
      // A failed assertion here leaves only the lambda: CreateMesh is skipped, yet the test body
      // goes on after the join.
      ASSERT_TRUE(m.RemoveScanDataZigZagAfterAcquiring());
      m.CreateMesh(built, &builtMaterial, scfm_CMA_Normal);
    });
    worker.join();
    int notices = 0;
    scene.F().Scene().SetOnChange([&] { ++notices; });
    InstallScanMesh(&scene.F().Scene(), *sceneMesh, built, &sceneMaterial, &builtMaterial);
    EXPECT_EQ(notices, 1);  // one change notice for the whole swap
    // An emptied source shows that the mesh object was moved, not copied.
    EXPECT_EQ(built.MeshObjectCount(), 0);
    ASSERT_EQ(sceneMesh->MeshObjectCount(), 1);
    EXPECT_TRUE(sceneMesh->Visible());
    // Two triangles for each of the 20 x 10 cells make 400, and three corners each give the 1200
    // positions below.
    EXPECT_EQ(sceneMesh->TriangleCount(), 2 * 20 * 10);
    const TGLGeometry g = BuildFreeFormGeometry(*sceneMesh);
    EXPECT_EQ(g.Positions.size(), 1200u);
    if (colours == sccm_FixedColor) {
      EXPECT_EQ(sceneMaterial.FrontProperties.Diffuse, ColorToGLColor(TColor(0x0080FF), 1));
      EXPECT_TRUE(g.Colors.empty());
    } else {
      // The material copy began this pass with the orange left by the first one, so grey proves it
      // was reset; the colours now come per vertex.
      EXPECT_EQ(sceneMaterial.FrontProperties.Diffuse, TGLColor(0.8f, 0.8f, 0.8f, 1));
      EXPECT_EQ(g.Colors.size(), g.Positions.size());
    }
  }
}

}  // namespace
