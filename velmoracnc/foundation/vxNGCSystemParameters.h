// The numbered G-code parameters with a fixed meaning that the program reads or writes by number: one name each,
// used by every layer. It sits in the foundation because the board link, below the parameters library, reads the
// active work coordinate system by number too; the descriptions, units and defaults of all system parameters are the
// parameters library's definition table (vxNGCParametersTypes).
//
// A family of per-axis parameters is named by its first member (axis X); axis a (1 .. 6 = X .. C) is that number
// + a - 1.
#pragma once

#include <cstdint>

enum TNGCSystemParameter : int32_t {
  nspCurrentPositionX = 5001,        // current position in the active work coordinate system, X .. C
  nspRestartTCPPositionX = 5081,     // TCP position when restarting, X .. C
  nspStopTCPPositionX = 5091,        // TCP position where the last aborted run stopped, X .. C
  nspMotionMode = 5101,              // modal group 1 (G00, G01, ...)
  nspPlane = 5102,                   // 17, 18, 19: G17, G18, G19
  nspDistanceMode = 5103,            // modal group 3 (G90, G91)
  nspArcDistanceMode = 5104,         // modal group 4 (G90.1, G91.1)
  nspFeedRateMode = 5105,            // modal group 5 (G93, G94)
  nspUnits = 5106,                   // 20: G20 inches, 21: G21 millimetres
  nspCutterCompensation = 5107,      // modal group 7 (G40, G41, G42)
  nspToolLengthCompensation = 5108,  // 49: G49, tool length compensation cancelled
  nspCannedCycleReturn = 5110,       // modal group 10 (G98, G99)
  nspScaling = 5111,                 // modal group 11 (G50, G51)
  nspCoordinateSystem = 5112,        // modal group 12 (G54 .. G59.3)
  nspPathControl = 5113,             // 61: G61, 61.1: G61.1, 64: G64
  nspRotation = 5116,                // modal group 16 (G68, G69)
  nspPolarCoordinates = 5117,        // modal group 17 (G15, G16)
  nspJerkPercent = 5127,             // G104 J
  nspMaxAcceleration = 5128,         // G104 A
  nspMaxDeceleration = 5129,         // G104 D
  nspActiveFeedRate = 5130,          // F
  nspActiveSpindleSpeed = 5131,      // S
  nspCurrentTool = 5134,
  nspCurrentSlot = 5135,
  nspPathTolerance = 5140,      // G64 P
  nspPathPointsRemoval = 5141,  // G64 Q
  nspSpindleMode = 5151,        // 3, 4, 5: M3, M4, M5
  nspMistMode = 5153,           // 7, 9: M7, M9
  nspFloodMode = 5154,          // 8, 9: M8, M9
  nspG28PositionX = 5161,       // G28.1 position X .. C (machine coordinates)
  nspG30PositionX = 5181,       // G30.1 position X .. C (machine coordinates)
  nspG92State = 5210,           // 1 while a G92 offset is set
  nspG92OffsetX = 5211,         // G92 offsets X .. C
  nspActiveWCS = 5220,          // the active work coordinate system 1 .. 9 (G54 .. G59.3)
  nspToolOffsetX = 5401,        // current tool offset X .. C
  nspToolDiameter = 5410,
  nspToolType = 5411,
  nspToolParameter1 = 5412,       // current tool parameters 1 .. 3
  nspOperatorValue = 5721,        // the value an M109 / M120 operator request returns
  nspOperatorValuesFirst = 5730,  // the values an operator request of type 100 returns, 20 in a row
  nspATCMSlots = 6060,            // number of slots of the automatic tool changer
};

// Axes of a per-axis family (X .. C) and work coordinate systems (G54 .. G59.3).
constexpr int32_t kNGCParameterAxes = 6;
constexpr int32_t kNGCWorkCoordinateSystems = 9;

// Coordinate system System (1 .. 9) keeps its axis Axis (1 .. 6) at 5200 + 20 * System + Axis.
constexpr int32_t NGCWorkCoordinateParameter(int32_t System, int32_t Axis) { return 5200 + 20 * System + Axis; }
