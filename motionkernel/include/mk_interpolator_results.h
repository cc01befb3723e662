#pragma once
/* Results of the interpolator exports (mk_interpolator.h, mk_interpolator_run.h). The exports answer
 * them as int; every failure below -1 is also kept in the handle's error record. */

enum VelmoraCncInterpolatorResult {
  VELMORA_CNC_INTERP_OK = 0,
  /* bad argument, unknown name, value refused, or a latched run error */
  VELMORA_CNC_INTERP_FAILED = -1,
  VELMORA_CNC_INTERP_NO_HANDLE = -2, /* no handle, or none with run data */
  VELMORA_CNC_INTERP_NO_MEMORY = -2,
  VELMORA_CNC_INTERP_PARALLEL_TO_RANGE = -2, /* "ParallelTo" outside 0 .. 2 (as the settings file reader) */
  VELMORA_CNC_INTERP_COMMITTED = -3,         /* the handle is committed already */
  VELMORA_CNC_INTERP_RUNNING = -3,           /* a run is in progress */
  /* -4 .. -9: axis device 1 .. 6 refused its start-up (VELMORA_CNC_INTERP_AXIS_START - axis index from 0) */
  VELMORA_CNC_INTERP_AXIS_START = -4,
  VELMORA_CNC_INTERP_INTERPOLATOR_START = -10,     /* the interpolator device refused its start-up */
  VELMORA_CNC_INTERP_BAD_COMMAND = -11,            /* canonical command that cannot be converted */
  VELMORA_CNC_INTERP_BAD_STREAM = -12,             /* bad or unreadable stream, or a stream with no command */
  VELMORA_CNC_INTERP_NO_DEVICE = -13,              /* no interpolator device (handle not committed) */
  VELMORA_CNC_INTERP_POSITION_WHILE_RUNNING = -14, /* initial position refused while the motion runs */
  VELMORA_CNC_INTERP_KINEMATICS_MODEL = -16,       /* kinematics model not accepted at the commit */
  VELMORA_CNC_INTERP_TOOL_KINEMATICS = -17,        /* tool kinematics refused */
  VELMORA_CNC_INTERP_TOOL_OFFSET = -18,            /* tool offset refused */
  VELMORA_CNC_INTERP_KINEMATICS_SETUP = -19,       /* kinematics set-up failed */
  VELMORA_CNC_INTERP_CNC_PARAMETER = -20,          /* CNC parameter refused */
  VELMORA_CNC_INTERP_GROUPED_AXES = -21,           /* grouped axes the handle lacks */
  VELMORA_CNC_INTERP_KINEMATICS_SET = -22,         /* kinematics set refused */
  VELMORA_CNC_INTERP_KINEMATICS_RANGE = -23        /* kinematics set out of range */
};
