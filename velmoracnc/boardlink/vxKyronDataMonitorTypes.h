// Records that the board interface monitor exchanges with its neighbours: the state of
// the program's process image, one sample of the simulation playback, the input record
// of the operator's hand-held accessory and one point of a 3D scan. They are declared
// here, in the lowest layer that reads them, so that the simulator, the jog and
// accessory handling and the scan controls all share one definition.
#pragma once

#include <cstdint>

#include <QString>

// State of the board's copy of the process image.
enum TProcessMemoryState : uint8_t {
  pmstUndefined = 0,  // the board's copy is unknown: send everything
  pmstUpdated = 1,    // the board holds the image as last sent
};

// How a jog step ends when the key is released (jog manager). Declared without members
// here; the monitor only stores its number (0 full step at release, 1 stop at release).
enum TJogSpaceStopMode : uint8_t;

// State of the simulation playback.
enum TCNCSimulatorState : uint8_t {
  csst_Idle = 0,
  csst_Run = 1,
  csst_Pause = 2,
};

// One sample of the simulation playback: 36 signed 32-bit values. Lengths in thousandths
// of a millimetre (of a degree for A, B, C), velocities in units per minute.
struct TCNCSimulatorAxesInfo {
  int32_t Line = 0;
  int32_t ToolId = 0;
  int32_t ToolOffsetX = 0;
  int32_t ToolOffsetY = 0;
  int32_t ToolOffsetZ = 0;
  int32_t OriginId = 0;
  int32_t JointPositionX = 0;
  int32_t JointPositionY = 0;
  int32_t JointPositionZ = 0;
  int32_t JointPositionA = 0;
  int32_t JointPositionB = 0;
  int32_t JointPositionC = 0;
  int32_t JointOffsetX = 0;
  int32_t JointOffsetY = 0;
  int32_t JointOffsetZ = 0;
  int32_t JointOffsetA = 0;
  int32_t JointOffsetB = 0;
  int32_t JointOffsetC = 0;
  int32_t JointVelocityX = 0;
  int32_t JointVelocityY = 0;
  int32_t JointVelocityZ = 0;
  int32_t JointVelocityA = 0;
  int32_t JointVelocityB = 0;
  int32_t JointVelocityC = 0;
  int32_t JointsAccelerationX = 0;
  int32_t JointsAccelerationY = 0;
  int32_t JointsAccelerationZ = 0;
  int32_t JointsAccelerationA = 0;
  int32_t JointsAccelerationB = 0;
  int32_t JointsAccelerationC = 0;
  int32_t TCPPositionX = 0;
  int32_t TCPPositionY = 0;
  int32_t TCPPositionZ = 0;
  int32_t TCPVelocity = 0;
  int32_t TCPAcceleration = 0;
  int32_t ProgrammedFeed = 0;  // mm/min; -1 marks a rapid traverse

  void Init() { *this = TCNCSimulatorAxesInfo{}; }
  bool operator==(const TCNCSimulatorAxesInfo&) const = default;
};

// One input report of the operator's hand-held accessory.
struct TPendixInputData {
  QString SerialNumber;
  int16_t A1 = 0, A2 = 0, A3 = 0, A4 = 0, A5 = 0, A6 = 0, A7 = 0, A8 = 0;
  bool D01 = false, D02 = false, D03 = false, D04 = false, D05 = false, D06 = false;
  bool D07 = false, D08 = false, D09 = false, D10 = false, D11 = false, D12 = false;
  bool D13 = false, D14 = false, D15 = false, D16 = false, D17 = false, D18 = false;
  bool D19 = false, D20 = false, D21 = false, D22 = false, D23 = false, D24 = false;
  bool E1A = false, E1B = false, E2A = false, E2B = false, E3A = false, E3B = false, E4A = false, E4B = false;
  uint16_t ENC1 = 0, ENC2 = 0, ENC3 = 0, ENC4 = 0;

  void Init() { *this = TPendixInputData{}; }
  void Assign(const TPendixInputData& Source) { *this = Source; }
  bool operator==(const TPendixInputData&) const = default;
};

// One measured point of a 3D scan, machine coordinates in thousandths of a millimetre.
struct TScan3DBlockData {
  int32_t MachineCoordX = 0;
  int32_t MachineCoordY = 0;
  int32_t MachineCoordZ = 0;

  void Init() { *this = TScan3DBlockData{}; }
  void Assign(const TScan3DBlockData& Source) { *this = Source; }
  void Assign(const TScan3DBlockData* Source) { *this = Source != nullptr ? *Source : TScan3DBlockData{}; }
  bool IsEqualTo(const TScan3DBlockData* Item) const { return Item != nullptr && *this == *Item; }
  bool operator==(const TScan3DBlockData&) const = default;
};
using PScan3DBlockData = TScan3DBlockData*;
