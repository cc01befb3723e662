// The offline interpolator of the motion library, one wrapper per export. Handle is the library's opaque interpolator
// handle. The wrappers only marshal (names go as zero-terminated UTF-8) and pass the library's result through.
//
// Calling order the library needs: InterpolatorGetHandle, LinkCompilerAndInterpolator, InterpolatorSetParam ...,
// InterpolatorAllParametersSet, then InterpolatorSetInitialPosition, InterpolatorLoadCanonArray, InterpolatorSendCmd
// and the update loop; unlink (LinkCompilerAndInterpolator with nullptr) before InterpolatorFreeHandle.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <QString>

#include "vxVelmoraCNC.h"
#include "vxVelmoraCNCLink.h"

// Run commands of InterpolatorSendCmd.
enum TInterpolatorCommand : int32_t {
  ic_Start = 1,         // resets the statistics and reached limits
  ic_FeedOverride = 4,  // one value: tenths of a percent
  ic_Acknowledge = 5,   // the current non-motion block is done
};

// Result of the update and walk calls while there is more to come.
constexpr int32_t InterpolatorRunning = 1;
constexpr int32_t InterpolatorFinished = 0;

void* InterpolatorGetHandle();
int32_t InterpolatorFreeHandle(void* Handle);
// 1 without a call when Name is empty.
int32_t InterpolatorSetParam(void* Handle, const QString& Name, double Value);
int32_t InterpolatorGetParam(void* Handle, const QString& Name, double& Value);
int32_t InterpolatorAllParametersSet(void* Handle, int32_t SampleTime, int32_t BufferSize);
int32_t InterpolatorSetInitialPosition(void* Handle, const TCNCAxesData& Position);
int32_t InterpolatorLoadCanonArray(void* Handle, std::span<const uint32_t> Words);
int32_t InterpolatorSendCmd(void* Handle, int32_t CmdType, std::span<const int32_t> Values = {});
// Step: how far to advance before a point is reported, as the handle's "DesamplingMode" reads it.
int32_t InterpolatorUpdate(void* Handle, uint32_t Step, int32_t& Line, int32_t& BlockType, int32_t& BlockId,
                           int32_t& PlannedTime, TCNCAxesData& JointsPosition, TCNCAxesData& JointsVelocity,
                           TCNCAxesData& JointsAcceleration, TCNCCartesianData& TCPPosition, double& TCPVelocity);
int32_t InterpolatorUpdateCartesian(void* Handle, uint32_t Step, int32_t& Line, int32_t& BlockType, int32_t& BlockId,
                                    int32_t& PlannedTime, TCNCCartesianData& TCPPosition, double& TCPVelocity);
// Args.Count becomes the block's argument count; at most the first ten arguments are kept.
int32_t InterpolatorGetBlockArgs(void* Handle, TCNCBlockArgs& Args);
// The interpolator error code (0: none), with its record.
int32_t InterpolatorGetErrorInfo(void* Handle, TCNCErrorInfo& Info);
int32_t InterpolatorGetReachedMaximum(void* Handle, TCNCAxesData& MaxJointsPositionFeed,
                                      TCNCAxesData& MinJointsPositionFeed, TCNCAxesData& MaxJointsVelocity,
                                      TCNCAxesData& MaxJointsAcceleration, TCNCAxesData& MaxJointsPositionFast,
                                      TCNCAxesData& MinJointsPositionFast, TCNCCartesianData& MaxTCPPositionFeed,
                                      TCNCCartesianData& MinTCPPositionFeed, double& MaxTCPVelocityFeed,
                                      TCNCCartesianData& MaxTCPPositionFast, TCNCCartesianData& MinTCPPositionFast,
                                      double& MaxTCPVelocityFast);
int32_t InterpolatorGetTrespassedBoundsInfo(void* Handle, TCNCAxesTrespassed& LineMaxTrespassedFeed,
                                            TCNCAxesTrespassed& LineMinTrespassedFeed,
                                            TCNCAxesTrespassed& LineMaxTrespassedFast,
                                            TCNCAxesTrespassed& LineMinTrespassedFast);
int32_t InterpolatorGetTrespassedDynamicsInfo(void* Handle, TCNCAxesTrespassed& LineSpeedTrespassed,
                                              TCNCAxesData& ReachedSpeed, TCNCAxesTrespassed& LineAccTrespassed,
                                              TCNCAxesData& ReachedAcc);
// The two path lengths of a tool in the library's order: feed, then rapid.
int32_t InterpolatorGetToolPathLength(void* Handle, int32_t ToolId, double& FeedLength, double& FastLength);
// Args is sized to 21: element n is the command's n-th argument (element 0 is not written).
int32_t InterpolatorCanonGetNextCmd(void* Handle, int32_t& Line, int32_t& CanonCode, int32_t& Id, int32_t& ArgCount,
                                    std::vector<double>& Args);
