/*
 * Turns what the motion library reports about an interpolated program into the tool-path record,
 * and keeps the list of programmed start and resume points. UpdateInfoFields takes a library
 * handle and a set of field groups, queries the library for the requested groups, converts lengths
 * out of library units and derives extents and limit results from them. Trespass lines travel from
 * per-axis arrays through letter and line pairs to the earliest line with its axes, and then into
 * one summary of two evaluations. The record takes no lock in these methods, whereas the point
 * list holds its own lock for each access.
 */
#include "vxCNCInterpolatorTypes.h"

#include <cmath>
#include <exception>

#include <QLoggingCategory>

#include "vxAxisLetters.h"
#include "vxExceptionUtils.h"
#include "vxNGCTools.h"
#include "vxVelmoraCNCCompiler.h"
#include "vxVelmoraCNCInterpolator.h"

namespace {

Q_LOGGING_CATEGORY(lcInfo, "velmoracnc.pipeline.toolpathinfo")

// A tool counts as used when its path is longer than this (library units).
constexpr double MinimumToolPath = 1e-12;

// Pairs of (letter, line) for the six axes of a trespass record, in axis order.
void AppendAxes(std::vector<std::pair<QChar, int32_t>>& Pairs, const TCNCAxesTrespassed& Lines) {
  for (int i = 0; i < kPositionAxisCount; ++i) Pairs.emplace_back(AxisLetterChar(i), Lines[i]);
}

TCNCAxesData Scaled(const TCNCAxesData& v) {
  TCNCAxesData r;
  for (int i = 0; i < 6; ++i) r[i] = v[i] / LibraryUnitsPerUnit;
  return r;
}

TCNCCartesianData Scaled(const TCNCCartesianData& v) {
  TCNCCartesianData r;
  for (int i = 0; i < 3; ++i) r[i] = v[i] / LibraryUnitsPerUnit;
  return r;
}

// Expects both corners in the same unit; the callers pass values that are already scaled. Max 120
// and Min -30 give 150.
TCNCAxesData Extent(const TCNCAxesData& Max, const TCNCAxesData& Min) {
  TCNCAxesData r;
  for (int i = 0; i < 6; ++i) r[i] = std::fabs(Max[i] - Min[i]);
  return r;
}

TCNCCartesianData Extent(const TCNCCartesianData& Max, const TCNCCartesianData& Min) {
  TCNCCartesianData r;
  for (int i = 0; i < 3; ++i) r[i] = std::fabs(Max[i] - Min[i]);
  return r;
}

// The summary of two evaluations: the one with the smaller line wins, equal lines go to the second.
template <typename TKind>
void Summarise(bool FirstOK, int32_t FirstLine, TKind FirstKind, bool SecondOK, int32_t SecondLine, TKind SecondKind,
               TKind NoneKind, TKind& Kind, int32_t& Line) {
  if (FirstOK && SecondOK) {
    Kind = NoneKind;
    Line = 0;
  } else if (!FirstOK && SecondOK) {
    Kind = FirstKind;
    Line = FirstLine;
  } else if (FirstOK) {
    Kind = SecondKind;
    Line = SecondLine;
  } else if (FirstLine < SecondLine) {
    Kind = FirstKind;
    Line = FirstLine;
  } else {
    Kind = SecondKind;
    Line = SecondLine;
  }
}

}  // namespace

TEarliestTrespass EarliestTrespass(const std::vector<std::pair<QChar, int32_t>>& Lines) {
  TEarliestTrespass r;
  for (const auto& [letter, v] : Lines) {
    if (v == 0) continue;
    if (r.Line == 0 || static_cast<uint32_t>(v) < static_cast<uint32_t>(r.Line)) {
      if (v != r.Line) r.Axes.clear();
      r.Line = v;
    }
    if (v == r.Line && !r.Axes.contains(letter)) {
      if (!r.Axes.isEmpty()) r.Axes += QLatin1Char('/');
      r.Axes += letter;
    }
  }
  return r;
}

namespace {

// Whether no axis trespassed; otherwise Line and Axes take the earliest trespass (else they keep their values).
bool NoTrespass(const std::vector<std::pair<QChar, int32_t>>& Lines, int32_t& Line, QString& Axes) {
  const TEarliestTrespass t = EarliestTrespass(Lines);
  if (t.Line == 0) return true;
  Line = t.Line;
  Axes = t.Axes;
  return false;
}

}  // namespace

void TCNCToolPathInfo::ToolInfosInit() {
  ToolInfos.clear();
  ToolInfosCount = 0;
}

// ToolInfosCount mirrors the vector's size, so entries should be added here and cleared through
// ToolInfosInit to keep the two equal.
void TCNCToolPathInfo::ToolInfosAdd(const TCNCToolInfo& Info) {
  ToolInfos.push_back(Info);
  ToolInfosCount = static_cast<int32_t>(ToolInfos.size());
}

// The groups are filled in a fixed order and a failing query returns at once, so on false the
// groups handled earlier keep their new values.
bool TCNCToolPathInfo::UpdateInfoFields(void* Handle, TCNCToolPathInfoFields Fields) {
  try {
    // Clearing comes before the handle check, so a null handle still resets the record although
    // the answer is false.
    if (Fields.Contains(tpif_ClearAll)) Init();
    if (!Handle) return false;

    if (Fields.Contains(tpif_ToolPathDistances)) {
      PathDistanceFast = PathDistanceFeed = PathDistanceTotal = 0;
      ToolInfosInit();
      // The distances fail as a whole: the tools are gathered apart and kept only once every one was read.
      double fastSum = 0, feedSum = 0;
      std::vector<TCNCToolInfo> tools;
      for (int32_t tool = 0; tool <= TNGCTools::MaxTools; ++tool) {
        double feed = 0, fast = 0;
        if (InterpolatorGetToolPathLength(Handle, tool, feed, fast) != 0) continue;
        fastSum += fast;
        feedSum += feed;
        // The sums above already include this tool, so a path too short to be listed still counts
        // in the totals.
        if (std::fabs(fast + feed) > MinimumToolPath)
          tools.push_back(
              {tool, fast / LibraryUnitsPerUnit, feed / LibraryUnitsPerUnit, (fast + feed) / LibraryUnitsPerUnit});
      }
      for (const TCNCToolInfo& info : tools) ToolInfosAdd(info);
      PathDistanceFast = fastSum / LibraryUnitsPerUnit;
      PathDistanceFeed = feedSum / LibraryUnitsPerUnit;
      PathDistanceTotal = (fastSum + feedSum) / LibraryUnitsPerUnit;
    }

    // This count comes from the compiler and not from the handle, so it describes the compiler's
    // state at the time of the call.
    if (Fields.Contains(tpif_DynamicBlocks)) DynamicBlocks = CompilerGetExternalDataCmdCount();

    // One library query serves both groups. It fills locals, so a failure leaves the TCP and joint
    // fields as they were.
    if (Fields.Contains(tpif_TCP) || Fields.Contains(tpif_Joints)) {
      TCNCAxesData maxJFeed, minJFeed, maxJVel, maxJAcc, maxJFast, minJFast;
      TCNCCartesianData maxTFeed, minTFeed, maxTFast, minTFast;
      double maxVFeed = 0, maxVFast = 0;
      if (InterpolatorGetReachedMaximum(Handle, maxJFeed, minJFeed, maxJVel, maxJAcc, maxJFast, minJFast, maxTFeed,
                                        minTFeed, maxVFeed, maxTFast, minTFast, maxVFast) != 0)
        return false;
      if (Fields.Contains(tpif_TCP)) {
        MaxTCPPositionFast = Scaled(maxTFast);
        MinTCPPositionFast = Scaled(minTFast);
        LenTCPPositionFast = Extent(MaxTCPPositionFast, MinTCPPositionFast);
        MaxTCPPositionFeed = Scaled(maxTFeed);
        MinTCPPositionFeed = Scaled(minTFeed);
        LenTCPPositionFeed = Extent(MaxTCPPositionFeed, MinTCPPositionFeed);
        // Nested in the TCP group: this flag has no effect unless tpif_TCP is requested as well.
        if (Fields.Contains(tpif_MaxTCPVelocityFastFeed)) {
          MaxTCPVelocityFast = maxVFast;
          MaxTCPVelocityFeed = maxVFeed;
        }
      }
      if (Fields.Contains(tpif_Joints)) {
        MaxJointsPositionFast = Scaled(maxJFast);
        MinJointsPositionFast = Scaled(minJFast);
        LenJointsPositionFast = Extent(MaxJointsPositionFast, MinJointsPositionFast);
        MaxJointsPositionFeed = Scaled(maxJFeed);
        MinJointsPositionFeed = Scaled(minJFeed);
        LenJointsPositionFeed = Extent(MaxJointsPositionFeed, MinJointsPositionFeed);
        // Velocities are stored as the library reports them, unlike positions and accelerations,
        // which are scaled.
        MaxJointsVelocitiy = maxJVel;
        MaxJointsAcceleration = Scaled(maxJAcc);
      }
    }

    if (Fields.Contains(tpif_Trespassed)) {
      if (InterpolatorGetTrespassedBoundsInfo(Handle, LineMaxTrespassedFeed, LineMinTrespassedFeed,
                                              LineMaxTrespassedFast, LineMinTrespassedFast) != 0)
        return false;
      AxisOutOfBounds = aoob_None;
      AxisOutOfBoundsAtLine = 0;
      FastExtentsOK = FeedExtentsOK = false;
      // NoTrespass writes line and axes only when it finds a trespass, so without this reset the
      // values of an earlier update would remain.
      FastOutOfBoundsAtLine = FeedOutOfBoundsAtLine = 0;
      FastOutOfBoundsAtAxis.clear();
      FeedOutOfBoundsAtAxis.clear();

      std::vector<std::pair<QChar, int32_t>> fast, feed;
      // Minimum and maximum limits go into one list, so the earliest line counts whichever limit
      // was passed, and an axis that passed both at that line is named once.
      AppendAxes(fast, LineMinTrespassedFast);
      AppendAxes(fast, LineMaxTrespassedFast);
      AppendAxes(feed, LineMinTrespassedFeed);
      AppendAxes(feed, LineMaxTrespassedFeed);
      FastExtentsOK = NoTrespass(fast, FastOutOfBoundsAtLine, FastOutOfBoundsAtAxis);
      FeedExtentsOK = NoTrespass(feed, FeedOutOfBoundsAtLine, FeedOutOfBoundsAtAxis);
      Summarise(FastExtentsOK, FastOutOfBoundsAtLine, aoob_Fast, FeedExtentsOK, FeedOutOfBoundsAtLine, aoob_Feed,
                aoob_None, AxisOutOfBounds, AxisOutOfBoundsAtLine);
    }

    if (Fields.Contains(tpif_TrespassedDyanmics)) {
      if (InterpolatorGetTrespassedDynamicsInfo(Handle, LineSpeedTrespassed, ReachedSpeed, LineAccTrespassed,
                                                ReachedAcc) != 0)
        return false;
      std::vector<std::pair<QChar, int32_t>> speed, acc;
      AppendAxes(speed, LineSpeedTrespassed);
      AppendAxes(acc, LineAccTrespassed);
      // Without a line the line and axis fields keep their values.
      ReachedSpeedOK = NoTrespass(speed, ReachedSpeedOutOfDynamicsAtLine, ReachedSpeedOutOfDynamicsAtAxis);
      ReachedAccOK = NoTrespass(acc, ReachedAccOutOfDynamicsAtLine, ReachedAccOutOfDynamicsAtAxis);
      // Lines kept from an earlier update do not reach the summary, because it looks at a line
      // only when its OK flag is false.
      Summarise(ReachedSpeedOK, ReachedSpeedOutOfDynamicsAtLine, aood_Speed, ReachedAccOK,
                ReachedAccOutOfDynamicsAtLine, aood_Acceleration, aood_None, AxisOutOfDynamics,
                AxisOutOfDynamicsAtLine);
    }
    return true;
  } catch (const std::exception& e) {
    // Exceptions end here as a logged warning and false; fields written before the throw are not
    // rolled back.
    qCWarning(lcInfo) << "UpdateInfoFields:" << e.what();
    return false;
  }
}

// ---------------------------------------------------------------------------------------------------------------------

void TCNCStartResumePoints::AddPoint(int32_t Line, int32_t BlockId) {
  // Points are appended without sorting, so callers must add them in ascending BlockId order for
  // GetCurrentPointIndexFromBlockId to work.
  TCriticalSectionLocker lock(FLock);
  FPoints.push_back({Line, BlockId});
}

void TCNCStartResumePoints::Assign(const TCNCStartResumePoints& Source) {
  if (&Source == this) return;
  // The source is copied before this object's lock is taken. The two locks are therefore not held
  // together, and two lists assigned to each other from different threads cannot deadlock.
  TCNCStartResumePointDynArray copy = Source.Points();
  TCriticalSectionLocker lock(FLock);
  FPoints = std::move(copy);
}

void TCNCStartResumePoints::Clear() {
  TCriticalSectionLocker lock(FLock);
  FPoints.clear();
}

int32_t TCNCStartResumePoints::Count() const {
  TCriticalSectionLocker lock(FLock);
  return static_cast<int32_t>(FPoints.size());
}

TCNCStartResumePoint TCNCStartResumePoints::GetPoint(int32_t Index) const {
  TCriticalSectionLocker lock(FLock);
  // The list may shrink between a caller's Count and this call, so an index out of range yields a
  // default point instead of reading past the end.
  if (Index < 0 || Index >= static_cast<int32_t>(FPoints.size())) return {};
  return FPoints[static_cast<size_t>(Index)];
}

// Keeps list order and duplicates, so entry i belongs to point i as long as the list has not
// changed in between.
std::vector<int32_t> TCNCStartResumePoints::Lines() const {
  TCriticalSectionLocker lock(FLock);
  std::vector<int32_t> lines;
  lines.reserve(FPoints.size());
  for (const TCNCStartResumePoint& p : FPoints) lines.push_back(p.Line);
  return lines;
}

// Returns a snapshot, which callers can walk without holding the lock.
TCNCStartResumePointDynArray TCNCStartResumePoints::Points() const { return LockedValue(FLock, FPoints); }

// Finds the point a block belongs to: an exact match, else the last point before it, else -1. With
// block ids 10, 20 and 30, block 20 gives index 1, block 25 also gives 1, and block 5 gives -1.
// Among equal ids an exact match returns the first.
int32_t TCNCStartResumePoints::GetCurrentPointIndexFromBlockId(int32_t BlockId) const {
  TCriticalSectionLocker lock(FLock);
  int32_t result = -1;
  for (size_t i = 0; i < FPoints.size(); ++i) {
    if (FPoints[i].BlockId == BlockId) return static_cast<int32_t>(i);
    // Stopping at the first larger id relies on ascending order; in an unsorted list a later match
    // would be missed.
    if (FPoints[i].BlockId > BlockId) break;
    result = static_cast<int32_t>(i);
  }
  return result;
}
