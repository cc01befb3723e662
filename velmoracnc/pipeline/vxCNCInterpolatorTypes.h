// What the offline interpolation of a compiled program produces for the rest of the program: the programmed start and
// resume points, and the tool-path information (path lengths per tool, extents and maxima, trespassed limits, the
// planned working time).
//
// Units: positions, lengths and accelerations are stored in millimetres (degrees), the library's thousandths divided
// by 1000; velocities as the library reports them (programmed feed-rate unit); line 0 means no line.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "vxProgramSettingsTypes.h"  // TToolPathMode
#include "vxSysUtils.h"
#include "vxVelmoraCNC.h"

// Which kind of move first left an axis limit.
enum TAxisOutOfBounds : uint8_t { aoob_None, aoob_Fast, aoob_Feed };
// Which dynamic limit was first exceeded.
enum TAxisOutOfDynamics : uint8_t { aood_None, aood_Speed, aood_Acceleration };

// Groups of the information record to refresh.
enum TCNCToolPathInfoField : uint8_t {
  tpif_ClearAll,
  tpif_DynamicBlocks,
  tpif_TCP,
  tpif_Joints,
  tpif_Trespassed,
  tpif_TrespassedDyanmics,
  tpif_MaxTCPVelocityFastFeed,
  tpif_ToolPathDistances
};

// A set of TCNCToolPathInfoField in one byte, member n in bit n.
class TCNCToolPathInfoFields {
 public:
  constexpr TCNCToolPathInfoFields() = default;
  constexpr TCNCToolPathInfoFields(std::initializer_list<TCNCToolPathInfoField> Members) {
    for (TCNCToolPathInfoField m : Members) FBits = static_cast<uint8_t>(FBits | (1u << m));
  }
  static constexpr TCNCToolPathInfoFields FromByte(uint8_t Bits) {
    TCNCToolPathInfoFields f;
    f.FBits = Bits;
    return f;
  }
  constexpr bool Contains(TCNCToolPathInfoField m) const { return (FBits >> m) & 1u; }
  constexpr uint8_t AsByte() const { return FBits; }

 private:
  uint8_t FBits = 0;
};

// A programmed start or resume point; Line -1 stands for a missing point.
struct TCNCStartResumePoint {
  int32_t Line = -1;
  int32_t BlockId = -1;  // id of the canonical command that marks the point

  void Init() { *this = TCNCStartResumePoint{}; }
  bool operator==(const TCNCStartResumePoint&) const = default;
};
using TCNCStartResumePointDynArray = std::vector<TCNCStartResumePoint>;

// Path lengths of one tool, mm.
struct TCNCToolInfo {
  int32_t ID = 0;
  double PathDistanceFast = 0;
  double PathDistanceFeed = 0;
  double PathDistanceTotal = 0;

  void Init() { *this = TCNCToolInfo{}; }
  bool operator==(const TCNCToolInfo&) const = default;
};

// The tool-path information of the last interpolation runs; a value (copies are independent).
struct TCNCToolPathInfo {
  int32_t DynamicBlocks = 0;
  double PathDistanceFast = 0;
  double PathDistanceFeed = 0;
  double PathDistanceTotal = 0;
  TCNCAxesData MaxJointsPositionFast;
  TCNCAxesData MinJointsPositionFast;
  TCNCAxesData LenJointsPositionFast;
  TCNCAxesData MaxJointsPositionFeed;
  TCNCAxesData MinJointsPositionFeed;
  TCNCAxesData LenJointsPositionFeed;
  TCNCAxesData MaxJointsVelocitiy;
  TCNCAxesData MaxJointsAcceleration;
  TCNCCartesianData MaxTCPPositionFast;
  TCNCCartesianData MinTCPPositionFast;
  TCNCCartesianData LenTCPPositionFast;
  double MaxTCPVelocityFast = 0;
  TCNCCartesianData MaxTCPPositionFeed;
  TCNCCartesianData MinTCPPositionFeed;
  TCNCCartesianData LenTCPPositionFeed;
  double MaxTCPVelocityFeed = 0;
  TCNCAxesTrespassed LineMaxTrespassedFast;
  TCNCAxesTrespassed LineMinTrespassedFast;
  TCNCAxesTrespassed LineMaxTrespassedFeed;
  TCNCAxesTrespassed LineMinTrespassedFeed;
  TCNCAxesTrespassed LineSpeedTrespassed;
  TCNCAxesData ReachedSpeed;
  TCNCAxesTrespassed LineAccTrespassed;
  TCNCAxesData ReachedAcc;
  TAxisOutOfBounds AxisOutOfBounds = aoob_None;
  int32_t AxisOutOfBoundsAtLine = 0;
  TAxisOutOfDynamics AxisOutOfDynamics = aood_None;
  int32_t AxisOutOfDynamicsAtLine = 0;
  bool FastExtentsOK = false;
  int32_t FastOutOfBoundsAtLine = 0;
  QString FastOutOfBoundsAtAxis;
  bool FeedExtentsOK = false;
  int32_t FeedOutOfBoundsAtLine = 0;
  QString FeedOutOfBoundsAtAxis;
  bool ReachedSpeedOK = false;
  int32_t ReachedSpeedOutOfDynamicsAtLine = 0;
  QString ReachedSpeedOutOfDynamicsAtAxis;
  bool ReachedAccOK = false;
  int32_t ReachedAccOutOfDynamicsAtLine = 0;
  QString ReachedAccOutOfDynamicsAtAxis;
  int32_t UseToolLengthOffsetLine = 0;  // written by the tool-path generation
  uint32_t WorkPlannedTime = 0;         // ms; written by the information run
  std::vector<TCNCToolInfo> ToolInfos;
  int32_t ToolInfosCount = 0;

  // Every field zero, false or empty (the OK flags read false until an evaluation ran).
  void Init() { *this = TCNCToolPathInfo{}; }
  void ToolInfosInit();
  void ToolInfosAdd(const TCNCToolInfo& Info);
  // Refreshes the groups of Fields from the interpolator handle; true when each was refreshed. Never raises; groups
  // refreshed before a failure keep their new values.
  bool UpdateInfoFields(void* Handle, TCNCToolPathInfoFields Fields);

  bool operator==(const TCNCToolPathInfo&) const = default;
};

// The lowest non-zero line of a list of (axis letter, line) pairs, compared as unsigned 32-bit numbers, with the
// letters of every axis at exactly that line joined by "/", each once, in list order.
struct TEarliestTrespass {
  int32_t Line = 0;
  QString Axes;
};
TEarliestTrespass EarliestTrespass(const std::vector<std::pair<QChar, int32_t>>& Lines);

// The programmed start and resume points, in stream order (ascending ids). Every operation holds the list's lock for
// its whole length, so readers on other threads never see a half-filled list.
class TCNCStartResumePoints {
 public:
  TCNCStartResumePoints() = default;
  TCNCStartResumePoints(const TCNCStartResumePoints&) = delete;
  TCNCStartResumePoints& operator=(const TCNCStartResumePoints&) = delete;

  void AddPoint(int32_t Line, int32_t BlockId);
  // Replaces the points by a copy of the source's. The source is copied under its own lock first and only then is
  // this list's lock taken, so two lists assigning each other on two threads cannot deadlock.
  void Assign(const TCNCStartResumePoints& Source);
  void Clear();
  int32_t Count() const;
  // The point at Index (0-based); (-1, -1) outside the list.
  TCNCStartResumePoint GetPoint(int32_t Index) const;
  std::vector<int32_t> Lines() const;
  TCNCStartResumePointDynArray Points() const;
  // The point a canonical command belongs to: the exact match, else the last point before the first point with a
  // greater id, else -1.
  int32_t GetCurrentPointIndexFromBlockId(int32_t BlockId) const;

 private:
  mutable TSmartCriticalSection FLock;
  TCNCStartResumePointDynArray FPoints;
};
