// What a compilation depends on, as one snapshot: the compile mode and its arguments, the program, board and
// parameter settings, the tools, the homing positions, the hashes of the files handed to the compiler and the runtime
// data answered so far. The compile-runtime thread works on such a copy while the operator goes on changing the live
// objects, and the backup copy in the machine's run folder ("board.xci") lets a job be resumed with exactly the
// inputs it was compiled with, even after the program was closed.
//
// A compile info has no lock of its own; only the runtime data inside carry one.
#pragma once

#include <cstdint>
#include <memory>

#include <QString>

#include "vxCNCTypes.h"  // TCompileRuntimeState
#include "vxCompileHashes.h"
#include "vxCompileRuntimeDataManager.h"
#include "vxIMemento.h"
#include "vxProgramSettingsTypes.h"  // TToolPathMode

class TControllerSettings;
class TNGCParameters;
class TNGCTools;
class TProgramSettings;

// The kind of a compilation; modes 3 to 6 are a program run, mode 7 an analysis.
enum TCompileMode : uint8_t {
  cmmd_None,
  cmmd_MDI,
  cmmd_Macro,
  cmmd_Program,
  cmmd_ProgramFromLine,
  cmmd_ProgramForResume,
  cmmd_ProgramForResumeFromLine,
  cmmd_ProgramForAnalysis
};

struct TCompileArguments {
  TCompileMode Mode = cmmd_None;
  QString Code;                                     // the text of an MDI or macro compilation; empty for programs
  double X = 0, Y = 0, Z = 0, A = 0, B = 0, C = 0;  // machine position at the request, board position units
  TToolPathMode ToolPathMode = tpmd_ModelTool;
  uint32_t Line = 0;        // line to start from (0: from the start)
  uint32_t FirstCmdId = 0;  // forced id of the compiler's first command
  uint32_t LastLine = 0;    // line at which the last job stopped
  uint32_t LastCmdId = 0;   // command id at which the last job stopped

  void Init() { *this = TCompileArguments{}; }
  void Init(TCompileMode AMode, const QString& ACode, double AX, double AY, double AZ, double AA, double AB, double AC,
            TToolPathMode AToolPathMode, uint32_t ALine, uint32_t AFirstCmdId, uint32_t ALastLine, uint32_t ALastCmdId);
  void Assign(const TCompileArguments& Source) { *this = Source; }
  void Assign(const TCompileArguments* Source) { Source ? Assign(*Source) : Init(); }
  // The element "compile_arguments" (version 1) with its child "general". Loading needs every attribute; on any
  // failure the record is back at Init and the answer false.
  bool SaveToMemento(const IMementoPtr& Memento) const;
  bool LoadFromMemento(const IMementoPtr& Memento);

  bool operator==(const TCompileArguments&) const = default;
};
using PCompileArguments = TCompileArguments*;

class TCompileInfoManager {
 public:
  // Version of the element "compile_info" written by SaveToFile.
  static constexpr int32_t CurrentVersion = 2;

  TCompileInfoManager();
  ~TCompileInfoManager();
  TCompileInfoManager(const TCompileInfoManager&) = delete;
  TCompileInfoManager& operator=(const TCompileInfoManager&) = delete;

  TCompileArguments& Arguments() { return FArguments; }
  const TCompileArguments& Arguments() const { return FArguments; }
  TControllerSettings& ControllerSettings() { return *FControllerSettings; }
  const TControllerSettings& ControllerSettings() const { return *FControllerSettings; }
  TCompileHashes& Hashes() { return FHashes; }
  const TCompileHashes& Hashes() const { return FHashes; }
  TNGCParameters& NGCParameters() { return *FNGCParameters; }
  const TNGCParameters& NGCParameters() const { return *FNGCParameters; }
  TNGCTools& NGCTools() { return *FNGCTools; }
  const TNGCTools& NGCTools() const { return *FNGCTools; }
  TProgramSettings& ProgramSettings() { return *FProgramSettings; }
  const TProgramSettings& ProgramSettings() const { return *FProgramSettings; }
  TCompileRuntimeDataManager& RuntimeDataManager() { return *FRuntimeDataManager; }
  const TCompileRuntimeDataManager& RuntimeDataManager() const { return *FRuntimeDataManager; }

  QString FileName;              // the program file the compilation belongs to
  int32_t FirstToolIDInUse = 0;  // the tool in use when the compilation started
  bool HasData = false;          // a complete compilation
  bool HasResumeData = false;    // a job of this compilation stopped and can be resumed
  // Axis positions after homing (mm or degrees); NaN when not set.
  double HomingPositionX, HomingPositionY, HomingPositionZ, HomingPositionA, HomingPositionB, HomingPositionC;

  // Every field back to its start value; the owned objects are replaced by new default ones, except the runtime data,
  // which are cleared in place (their holders keep a valid reference).
  void Clear();
  // Copies every field and every owned object's content (the owned objects stay the same instances).
  void Assign(const TCompileInfoManager& Source);
  // All or nothing: any missing or unreadable part, a wrong root or an unknown version leaves a cleared compile info
  // and answers false. The file is only read. The program's scrambled form is read too.
  bool LoadFromFile(const QString& FileName);
  // Writes the document (root "compile_info_root", UTF-8) through a temporary file renamed into place: a failure
  // answers false and leaves the old file as it was.
  bool SaveToFile(const QString& FileName) const;
  // Removes the file; false when it cannot (a missing file included).
  static bool DeleteFile(const QString& FileName);

 private:
  bool SaveToMemento(const IMementoPtr& Memento) const;
  bool LoadFromMemento(const IMementoPtr& Memento);
  void SetHomingPositionsNaN();

  TCompileArguments FArguments;
  std::unique_ptr<TControllerSettings> FControllerSettings;
  TCompileHashes FHashes;
  std::unique_ptr<TNGCParameters> FNGCParameters;
  std::unique_ptr<TNGCTools> FNGCTools;
  std::unique_ptr<TProgramSettings> FProgramSettings;
  std::unique_ptr<TCompileRuntimeDataManager> FRuntimeDataManager;
};
