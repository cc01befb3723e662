// Everything that describes one 3D scan: its settings (mode, scan axis, area, resolutions, origin, offsets, feeds), a
// copy of the scan-related board settings, the acquired points, the duration of the acquisition and the colouring of
// the meshes built from it.
//
// The manager turns the raw acquisition into clean scan lines (zig-zag removal), writes and reads the point-cloud
// text file, builds the scan mesh over the scanned rectangle and writes it to three mesh files. Lengths are integers
// in thousandths of a millimetre in machine coordinates, feeds in mm/min, overrides in percent.
//
// Threads: one thread at a time uses a manager (a worker of the scan panel, while the main thread only watches); only
// the scan data is shared, through its storage's lock. The mesh is built into a free-form object that no scene holds
// yet; InstallScanMesh moves it into the scene's scan mesh on the main thread.
#pragma once

#include "vxKyronSymbolsTypes.h"
#include "vxScan3DUtils.h"
#include "vxThemeManager.h"

#include <QString>

#include <cstdint>
#include <memory>

class TGLFreeForm;
class TGLScene;
struct TGLMaterial;

// Smoothing of each scan line before the mesh takes its heights: simple (trailing) or centred moving averages of
// growing windows.
enum TScannedFilterMode : uint8_t {
  scfm_None,
  scfm_SMA_Lowest,
  scfm_SMA_Low,
  scfm_SMA_Normal,
  scfm_SMA_High,
  scfm_SMA_Highest,
  scfm_SMA_Strong,
  scfm_SMA_Strongest,
  scfm_SMA_Insane,
  scfm_CMA_Lowest,
  scfm_CMA_Low,
  scfm_CMA_Normal,
  scfm_CMA_High,
  scfm_CMA_Highest,
  scfm_CMA_Strong,
  scfm_CMA_Strongest,
  scfm_CMA_Insane,
};

// Values of ScanMode.
enum TScan3DMode : int8_t {
  scmd_ProbeMapping = 0,
  scmd_ProbeSurface = 1,
  scmd_LaserMapping = 2,
  scmd_LaserSurface = 3,
};
// Values of ScanAxis: the direction in which a scan line runs.
enum TScan3DAxis : int8_t {
  scax_X = 0,  // lines of constant Y
  scax_Y = 1,  // lines of constant X
};

// True for the laser modes; any other value, also one outside 0..3 from a file, is taken as a probe mode.
constexpr bool IsLaserScanMode(int8_t Mode) { return Mode == scmd_LaserMapping || Mode == scmd_LaserSurface; }

// The version of the point-cloud file that is written and the only one that is read.
constexpr int32_t kScanFileVersion = 3;
// Default of MeshCellsLimit: a grid of more cells fails the mesh build rather than exhausting memory (4 million cells
// are 24 million vertices, about a gigabyte with normals and colours).
constexpr int64_t kScanMeshCellsLimit = 4'000'000;

// The settings of a scan and the copies of the board's scan settings, with their defaults; everything of a scan that
// the point-cloud file stores.
struct TScan3DSettings {
  // ---- The scan's settings ----------------------------------------------------------------------------------------

  int64_t ScanTime = 0;  // duration of the acquisition in ms
  int8_t ScanMode = scmd_ProbeSurface;
  int8_t ScanAxis = scax_X;
  int32_t ScanSizeX = 7000, ScanSizeY = 7000, ScanSizeZ = 7000;
  int32_t ScanResolutionX = 500, ScanResolutionY = 500;
  int32_t ScanDataTop = 0;  // Z of the top of the scanned box, the height at which a mesh starts
  int32_t ScanOriginX = 0, ScanOriginY = 0, ScanOriginZ = 0;
  int32_t ScanAxisOffsetX = 0, ScanAxisOffsetY = 0, ScanAxisOffsetZ = 0;
  int32_t ScanProbeOffsetX = 0, ScanProbeOffsetY = 0, ScanProbeOffsetZ = 0;
  int32_t ScanProbeTipRadius = 0;
  int32_t ScanFeedInScanning = 1000;
  int32_t ScanFeedInRepositioning = 1000;

  // ---- Copies of the board's scan settings ------------------------------------------------------------------------

  int8_t ScanProbeAxis = 0;
  int16_t ScanProbeAccDecOverride = 50;
  int32_t ScanProbeApproachVelocity = 1000;
  int32_t ScanProbeDetachVelocity = 1000;
  int8_t ScanLaserAxis = 0;
  int32_t ScanLaserOffsetX = 0, ScanLaserOffsetY = 0, ScanLaserOffsetZ = 0;
  int16_t ScanLaserAccDecOverride = 50;
  int32_t ScanLaserMaxVelInScanning = 1000;
  int32_t ScanLaserMaxVelInRepositioning = 1000;
  int16_t ScanLaserAnalogFilterTime = 0;
  int32_t ScanLaserMeasureCenter = 100;
  int32_t ScanLaserMeasureAtUpper = 80000;
  int32_t ScanLaserMeasureAtLower = -80000;
  // Entries used of each table; copying and writing use the smaller of this and the table's length.
  int8_t ScanLaserLinearizationPoints = 0;
  Kyrel_LONG_DynArray ScanLaserLinearizationPs;
  Kyrel_WORD_DynArray ScanLaserLinearizationMs;
};

class TScan3DManager : public TScan3DSettings {
 public:
  // Fixed colour, the defaults of Init and an empty scan data storage.
  TScan3DManager();
  ~TScan3DManager();
  TScan3DManager(const TScan3DManager&) = delete;
  TScan3DManager& operator=(const TScan3DManager&) = delete;

  // Every field of the settings to its default and both tables emptied; the scan data and the colour mode stay.
  void Init();
  // A deep copy of Source: its scan data, colour mode and every field; each table gets the first
  // ScanLaserLinearizationPoints entries of the source's (fewer when the source's table is shorter).
  void Assign(const TScan3DManager& Source);

  TScan3DBlockDataStorage& ScanData() { return *FScanData; }
  const TScan3DBlockDataStorage& ScanData() const { return *FScanData; }
  TScanColorMode ScanMeshColorMode() const { return FScanMeshColorMode; }
  // Takes sccm_FixedColor and sccm_FullSpectrum; any other value is ignored.
  void SetScanMeshColorMode(TScanColorMode Value);
  // The largest grid (cells) that CreateMesh builds; not part of the scan's settings (Init and the file leave it).
  int64_t MeshCellsLimit() const { return FMeshCellsLimit; }
  void SetMeshCellsLimit(int64_t Value) { FMeshCellsLimit = Value; }

  // Reverses in place the scan lines that were acquired backwards, so that every line runs in increasing order along
  // the scan axis. False, with nothing changed, for data of other than one column, no rows, or a scan axis other
  // than 0 and 1.
  bool RemoveScanDataZigZagAfterAcquiring();

  // Writes the point-cloud text file (Windows-1252, CR LF), replacing any file of that name whole or not at all.
  bool SaveAcquiredData(const QString& FileName);
  // Reads a point-cloud text file into this manager; on any failure false, the defaults of Init and no points.
  bool LoadAcquiredData(const QString& FileName);

  // Replaces the content of GLScanMesh (a free-form object that no scene holds) by the mesh of the current scan
  // data, smoothing each line as FilterMode says; GLScanMeshMaterial (optional) takes the mesh colour. GLScanMesh is
  // shown when the mesh was built, and left hidden and empty when the build fails.
  void CreateMesh(TGLFreeForm& GLScanMesh, TGLMaterial* GLScanMeshMaterial, TScannedFilterMode FilterMode);
  // Writes GLScanMesh to three files named after FileName: base + ".mcs" + ext in machine coordinates, base +
  // ".wcs" + ext in work coordinates and FileName itself with the grid origin at X 0, Y 0 (laser modes; the probe
  // modes write the same coordinates three times). False on any failure; files already written stay.
  bool SaveAcquiredMesh(const TGLFreeForm& GLScanMesh, const QString& FileName) const;

 private:
  std::unique_ptr<TScan3DBlockDataStorage> FScanData;
  TScanColorMode FScanMeshColorMode = sccm_FixedColor;
  int64_t FMeshCellsLimit = kScanMeshCellsLimit;
};

// Main thread: moves the mesh objects, position and visibility of Built (made by CreateMesh) into SceneMesh inside
// the scene's update bracket, and the front diffuse colour of BuiltMaterial into SceneMaterial (both optional).
// Built is left without mesh objects.
void InstallScanMesh(TGLScene* Scene, TGLFreeForm& SceneMesh, TGLFreeForm& Built, TGLMaterial* SceneMaterial,
                     const TGLMaterial* BuiltMaterial);
