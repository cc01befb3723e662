// Positions of the axes in machine and program (work) coordinates, and the operator's ways of setting a program
// position. Setting one moves the origin in two places that must agree: the active work coordinate system's G-code
// parameter and the board's active origin offset ("SYS_DATR.ActiveOriginOffset<axis>").
//
// Changes are made on a copy of the G-code parameters and committed only once the board took its write, so that a
// refused write leaves both sides as they were. Clearing the G92 offsets folds each axis's G92 value into its work
// coordinate parameter, which keeps the parameters equal to the board's offset (which holds both).
//
// Axes are numbered 1..6 = X..C (AxisID); the board's integers are thousandths of the axis unit.
//
// Threads: main thread only (the setters may show a modal dialog). It also answers the position captions of the user
// interface as their axis data source.
#pragma once

#include <cstdint>

#include "vxCNCTypes.h"
#include "vxSetPositionsDialog.h"
#include "vxUnitsUtils.h"

class ICNCManager;
class IProjectManagerLink;
class TNGCParameters;

class TNGCPositions final : public IAxisDataSource {
 public:
  // Dialog: the set-positions dialog; empty where none can be shown (SetAllPositions and SetPosition then fail).
  TNGCPositions(ICNCManager& CNCManager, IProjectManagerLink* ProjectManager, TSetPositionsDialog Dialog = {});
  TNGCPositions(const TNGCPositions&) = delete;
  TNGCPositions& operator=(const TNGCPositions&) = delete;

  // Conversions of a joint position between program and machine coordinates: from the G-code parameters while the
  // board is disconnected or starting, from the board's origin and tool offsets otherwise; 0 on any failure.
  double GetJointMachinePosition(int32_t AxisID, double ProgramPosition);
  double GetJointProgramPosition(int32_t AxisID, double MachinePosition);

  // The tool-centre point now, in the axis unit; 0 on any failure (and for an axis outside 1..6).
  double GetTCPMachinePosition(int AxisID) const override;
  double GetTCPProgramPosition(int AxisID) const override;
  // The board's target of the tool-centre point, in program coordinates.
  double GetTCPTargetPosition(int AxisID) const override;
  double GetAxisVelocity(int Index) const override;
  TStateMachine GetStateMachine() const override;

  // Setters; false when anything failed (the compiled program is then invalidated and nothing is saved). SaveToFile
  // saves the parameters library after a success; its result is then the result.
  // The current program position of the axis becomes Value. A value that would put the origin where the board or
  // the compiler cannot hold it is refused before anything changes.
  bool ProgramPositionSet(int32_t AxisID, double Value, bool SaveToFile);
  // Whether ProgramPositionSet could take Value now, by the board's current origin offset: a caller that sets several
  // axes at once checks them all before it changes any. The reason of a refusal is logged.
  bool ProgramPositionFits(int32_t AxisID, double Value);
  // The current program position of the axis becomes 0.
  bool ProgramPositionZero(int32_t AxisID, bool SaveToFile);
  // Zero on every enabled axis, in the order X..C; a failure stops there (axes already zeroed stay zeroed).
  bool ProgramPositionZeroAll(bool SaveToFile);
  // Ask the operator for new program positions of every enabled axis (or one axis) in the set-positions dialog at
  // Left, Top; a cancelled dialog changes nothing and answers true.
  bool SetAllPositions(int32_t Left, int32_t Top, bool SaveToFile);
  bool SetPosition(int32_t AxisID, int32_t Left, int32_t Top, bool SaveToFile);

 private:
  // Block A of the board taken from the refresh cache without waiting; raises the silent abort unless valid.
  void RequireBoardData();
  // A joint position moved by the origin of the axis: Direction +1 from program to machine, -1 back; 0 when the board
  // state gives no origin. Where names the caller in the log of a caught error.
  double MoveByJointOrigin(int32_t AxisID, double Position, double Direction, const char* Where);
  // Current program position of an axis in thousandths: TCP − origin offset.
  int32_t ProgramPositionThousandths(int32_t AxisID) const;
  // The origin shift in thousandths that makes the program position of the axis Value; raises the silent abort for a
  // value that no 32-bit count of thousandths holds.
  int64_t ShiftToProgramPosition(int32_t AxisID, double Value) const;
  // The work coordinate parameter of the axis in Prepared moved by Delta thousandths, the board's origin offset Offset
  // moved by Delta; raises the silent abort when the board or the compiler could not hold either.
  double ShiftedCoordinate(const TNGCParameters& Prepared, int32_t AxisID, int64_t Delta, int64_t Offset) const;
  // Moves the origin of the axis by Delta thousandths on the board and in the parameters (the active system from the
  // board, G92 folded in); raises the silent abort when a board access fails, leaving the parameters unchanged.
  void ShiftOrigin(int32_t AxisID, int64_t Delta);
  // Puts the origin of the axis at its TCP position on the board and in the parameters; raises as ShiftOrigin.
  void ZeroOrigin(int32_t AxisID);
  // A copy of the parameters with the board's active system and the G92 offsets folded into it.
  void PrepareParameters(TNGCParameters& Copy) const;
  // The end of a setter: the compiled program invalidated, then the library saved when asked.
  bool Finish(bool SaveToFile);
  void InvalidateCompilation();

  ICNCManager& FCNCManager;
  IProjectManagerLink* FProjectManager;
  TSetPositionsDialog FDialog;
};
