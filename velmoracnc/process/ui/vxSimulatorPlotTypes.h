// Types of the simulator oscilloscope: its modes and its sixteen channels (what each shows of a sample, with its names,
// colour, width and check box).
#pragma once

#include "vxKyronDataMonitorTypes.h"

#include <QColor>

#include <array>
#include <cstdint>

enum TXAxisTrackingMode : uint8_t { xatm_None = 0, xatm_ScroolSmooth = 1, xatm_ExpandCollapse = 2 };
enum TYAxisTrackingMode : uint8_t { yatm_None = 0, yatm_ScaleMinMax = 1, yatm_ExpandCollapse = 2 };
enum TDataPlottingMode : uint8_t {
  dpm_None = 0,
  dpm_ScrollY = 1,
  dpm_ScrollX = 2,
  dpm_ScrollXY = 3,
  dpm_ZoomY = 4,
  dpm_ZoomX = 5,
  dpm_ZoomXY = 6,
  dpm_ZoomBox = 7,
};
enum TDataScalingMode : uint8_t { dsm_ScaleY = 0, dsm_ScaleX = 1, dsm_ScaleXY = 2 };
enum TGridViewingMode : uint8_t { gvm_None = 0, gvm_Vertical = 1, gvm_Horizontal = 2, gvm_Both = 3 };

constexpr int kSimulatorChannelCount = 16;
// The square wave that toggles at every change of G-code line; drawn between 5 % and 10 % of the plot height.
constexpr int kSimulatorLineChannel = 15;
constexpr double kLineChannelLowPercent = 5;
constexpr double kLineChannelHighPercent = 10;

struct TSimulatorChannelInfo {
  const char* Name;
  const char* Title;  // the legend's text
  QColor Colour;
  int Width;
  const char* CheckBox;
  const char* Caption;
  const char* Hint;
  bool Checked;  // the check box's state when the window is made
  // The sample's field, and the divisor that gives the shown value (1000 for thousandths); none for the line channel.
  int32_t TCNCSimulatorAxesInfo::*Field;
  int32_t Divisor;
};

inline const std::array<TSimulatorChannelInfo, kSimulatorChannelCount> kSimulatorChannels = {{
    {"Velocity TCP",
     "Vel TCP",
     {255, 255, 0},
     1,
     "VelocityTVisible",
     "vTCP",
     "TCP Velocity Track",
     true,
     &TCNCSimulatorAxesInfo::TCPVelocity,
     1},
    {"Velocity X",
     "Vel X",
     {0, 255, 255},
     1,
     "VelocityXVisible",
     "vX",
     "X-Axis Velocity Track",
     true,
     &TCNCSimulatorAxesInfo::JointVelocityX,
     1},
    {"Velocity Y",
     "Vel Y",
     {255, 0, 255},
     1,
     "VelocityYVisible",
     "vY",
     "Y-Axis Velocity Track",
     true,
     &TCNCSimulatorAxesInfo::JointVelocityY,
     1},
    {"Velocity Z",
     "Vel Z",
     {0, 255, 0},
     1,
     "VelocityZVisible",
     "vZ",
     "Z-Axis Velocity Track",
     true,
     &TCNCSimulatorAxesInfo::JointVelocityZ,
     1},
    {"Velocity A",
     "Vel A",
     {255, 165, 0},
     1,
     "VelocityAVisible",
     "vA",
     "A-Axis Velocity Track",
     false,
     &TCNCSimulatorAxesInfo::JointVelocityA,
     1},
    {"Velocity B",
     "Vel B",
     {255, 50, 50},
     1,
     "VelocityBVisible",
     "vB",
     "B-Axis Velocity Track",
     false,
     &TCNCSimulatorAxesInfo::JointVelocityB,
     1},
    {"Velocity C",
     "Vel C",
     {80, 150, 255},
     1,
     "VelocityCVisible",
     "vC",
     "C-Axis Velocity Track",
     false,
     &TCNCSimulatorAxesInfo::JointVelocityC,
     1},
    {"Acceleration TCP",
     "Acc TCP",
     {140, 140, 0},
     1,
     "AccelerationTVisible",
     "aTCP",
     "TCP Acceleration Track",
     false,
     &TCNCSimulatorAxesInfo::TCPAcceleration,
     1000},
    {"Acceleration X",
     "Acc X",
     {0, 140, 140},
     1,
     "AccelerationXVisible",
     "aX",
     "X-Axis Acceleration Track",
     false,
     &TCNCSimulatorAxesInfo::JointsAccelerationX,
     1000},
    {"Acceleration Y",
     "Acc Y",
     {140, 0, 140},
     1,
     "AccelerationYVisible",
     "aY",
     "Y-Axis Acceleration Track",
     false,
     &TCNCSimulatorAxesInfo::JointsAccelerationY,
     1000},
    {"Acceleration Z",
     "Acc Z",
     {0, 140, 0},
     1,
     "AccelerationZVisible",
     "aZ",
     "Z-Axis Acceleration Track",
     false,
     &TCNCSimulatorAxesInfo::JointsAccelerationZ,
     1000},
    {"Acceleration A",
     "Acc A",
     {140, 91, 0},
     1,
     "AccelerationAVisible",
     "aA",
     "A-Axis Acceleration Track",
     false,
     &TCNCSimulatorAxesInfo::JointsAccelerationA,
     1000},
    {"Acceleration B",
     "Acc B",
     {140, 28, 28},
     1,
     "AccelerationBVisible",
     "aB",
     "B-Axis Acceleration Track",
     false,
     &TCNCSimulatorAxesInfo::JointsAccelerationB,
     1000},
    {"Acceleration C",
     "Acc C",
     {44, 83, 140},
     1,
     "AccelerationCVisible",
     "aC",
     "C-Axis Acceleration Track",
     false,
     &TCNCSimulatorAxesInfo::JointsAccelerationC,
     1000},
    {"Target Feed",
     "Feed F",
     {160, 32, 255},
     2,
     "TargetFeedVisible",
     "Target Feed",
     "Track of Programmed Feed (F)",
     false,
     &TCNCSimulatorAxesInfo::ProgrammedFeed,
     1},
    {"Line/Block",
     "Line",
     {192, 192, 192},
     1,
     "ChangeLineVisible",
     "Line Changing",
     "Track of G-Code Line Changing",
     false,
     nullptr,
     1},
}};

// The first seven channels are the velocities (their check boxes are cleared while the plot has no data).
constexpr int kSimulatorVelocityChannels = 7;
