#pragma once
/* Offline interpolation on a committed interpolator handle: loading a canonical stream,
 * stepping the interpolation, and reading its results.
 *
 * Results: a VelmoraCncInterpolatorResult (mk_interpolator_results.h); 1 from the update exports
 * while the program runs and from VelmoraCncCanonGetNextCmd for a command read. Lengths are
 * thousandths of a millimetre, angles thousandths of a degree, times milliseconds. */
#include <stdint.h>

#include "mk_export.h"
#include "mk_interpolator_results.h"

/* Block types reported by the update exports (the caller's InterpolatorBlockType numbers):
 * 1 motion control mode, 2 plane, 3 dwell, 5 arc, 6 straight feed, 7 straight traverse, 8 / 9
 * set / clear output, 11 program end, 12 blend curve, 31 motion dynamics, 40 nothing to report,
 * 41 start of the stream; the others are the non-motion blocks the caller acknowledges. */

/* The stream is copied into the handle (the caller's array may be freed after the call). A
 * command cut at the end of the array is completed by the next array loaded. */
MK_EXPORT int VelmoraCncLoadCanonArray(void* handle, const uint32_t* words, uint32_t count);
/* A stream file as written by VelmoraCncCompilerWriteCanonCmdBufferToFile (little-endian words). */
MK_EXPORT int VelmoraCncLoadCanonFile(void* handle, const char* path);
/* Start joint position of the interpolation: reads 6 doubles, X..C. */
MK_EXPORT int VelmoraCncSetInitialPosition(void* handle, const double* position);
/* Run commands: 1 start, 2 stop, 4 feed override (tenths of a percent), 5 acknowledge,
 * 6 rapid override, 7 velocity mode, 8 / 9 detach / attach the axes, 10 move command.
 * `values` is read as: type 2 one value (may be null), types 4, 6, 7 one value, type 10 eleven
 * values (the move type, then p1..p10); the other types read nothing. */
MK_EXPORT int VelmoraCncSendCmd(void* handle, int32_t type, const int32_t* values, int32_t spare);
/* One step (with the sample selection of "DesamplingMode"); every output may be null.
 * 1 running, 0 finished or idle, -1 error (until the next load). Written through each non-null
 * pointer: one value for line, block_type, block_id, motion_duration and tcp_velocity; 6 doubles
 * for joint_position, joint_velocity and joint_acceleration; 3 doubles for tcp_position. */
MK_EXPORT int VelmoraCncUpdate(void* handle, uint32_t selection, int32_t* line, int32_t* block_type, uint32_t* block_id,
                               int32_t* motion_duration, double* joint_position, double* joint_velocity,
                               double* joint_acceleration, double* tcp_position, double* tcp_velocity);
MK_EXPORT int VelmoraCncUpdateCartesian(void* handle, uint32_t selection, int32_t* line, int32_t* block_type,
                                        uint32_t* block_id, int32_t* motion_duration, double* tcp_position,
                                        double* tcp_velocity);
/* Walks the loaded stream: 1 a command was read, 0 end, -1 bad stream. One value through each
 * non-null pointer; `arguments` gets 20 doubles. */
MK_EXPORT int VelmoraCncCanonGetNextCmd(void* handle, int32_t* line, int32_t* code, uint32_t* id,
                                        int32_t* argument_count, double* arguments);

/* Integer arguments of the current block; `values` must hold 13 entries. */
MK_EXPORT int VelmoraCncGetBlockArgs(void* handle, int32_t* count, int32_t* values);
/* Error record (10 integers: the code and up to nine arguments); returns the error code. */
MK_EXPORT int VelmoraCncGetErrorInfo(void* handle, int32_t* record);
/* Each non-null pointer gets 6 doubles, axes X..C. */
MK_EXPORT int VelmoraCncGetConfiguredBounds(void* handle, double* upper, double* lower, double* velocity,
                                            double* acceleration);
/* Twelve optional arrays: joint max, joint min, joint velocity max, joint acceleration max,
 * traverse joint max, traverse joint min (6 each), TCP max, TCP min (3), TCP speed max (1),
 * traverse TCP max, traverse TCP min (3), traverse TCP speed max (1). */
MK_EXPORT int VelmoraCncGetReachedMaximum(void* handle, double* joint_max, double* joint_min,
                                          double* joint_velocity_max, double* joint_acceleration_max,
                                          double* traverse_joint_max, double* traverse_joint_min, double* tcp_max,
                                          double* tcp_min, double* tcp_speed_max, double* traverse_tcp_max,
                                          double* traverse_tcp_min, double* traverse_tcp_speed_max);
/* Sum of the sample times since the start of the run, in milliseconds (low 32 bits); one value. */
MK_EXPORT int VelmoraCncGetMotionDuration(void* handle, int32_t* duration);
/* Lines at which each axis first left its bounds (0 none): each non-null pointer gets 6 values, X..C. */
MK_EXPORT int VelmoraCncGetTrespassedBoundsInfo(void* handle, int32_t* max_line, int32_t* min_line,
                                                int32_t* traverse_max_line, int32_t* traverse_min_line);
/* Line and value of each axis's first velocity and acceleration trespass: all four pointers are required
 * (-1 otherwise) and each gets 6 values, X..C. */
MK_EXPORT int VelmoraCncGetTrespassedDynamicsInfo(void* handle, int32_t* velocity_line, double* velocity_value,
                                                  int32_t* acceleration_line, double* acceleration_value);
/* Feed and traverse length of one tool: one double through each pointer. */
MK_EXPORT int VelmoraCncGetToolPathLength(void* handle, int32_t tool_id, double* feed_length, double* traverse_length);
