// Enumerations of the program settings, and the few types of neighbouring units that the settings hold.
//
// Every enumeration is stored in one byte and numbered from 0; the settings files hold the member's number, so the
// order of the members is part of the file format. EnumMemberCount gives the number of members of each type that
// the settings store, so that a number read from a file can be checked before it is used.
#pragma once

#include "vxCNCTypes.h"
#include "vxThemeManager.h"  // TGCodeViewMode, TGLAntiAliasing, TGLSceneNuanceMode, TGLSceneShaderMode,
                             // TScanColorMode, TRVColorMode, TRZColorMode

#include <cstdint>

// ---------------------------------------------------------------------------------------------------------------------
// Enumerations of the program settings.

// Where user macros are searched: nowhere, in the folder of the G-code file, in UserMacroPath.
enum TUserMacroPathMode : uint8_t { umpm_Disabled, umpm_PartProgram, umpm_UserDefined };

// Maker of an IP camera (cambUndefined: none set).
enum TCameraBrand : uint8_t {
  cambUndefined,
  cambFoscam,
  cambPanasonic,
  cambAviosys,
  cambSmartec,
  cambACTi,
  cambArcVision,
  cambAxis,
  cambDLink,
  cambBeward,
  cambGenius,
  cambPlanet,
  cambSamsung,
  cambTrendnet,
  cambVivotek
};

// Stream format of an IP camera.
enum TCameraFormat : uint8_t { camfMJPEG, camfH264 };

// Camera source.
enum TCameraType : uint8_t { camtUSB, camtIP };

// What happens when the loaded G-code file was changed by another program: ask if the system is ready, ask when it
// becomes ready, reload by itself if ready, reload by itself when it becomes ready.
enum TCheckChangedFileAction : uint8_t { ccfaAskIfReady, ccfaAskWhenReady, ccfaLoadIfReady, ccfaLoadWhenReady };

// The cutter compensation variants of the G-code compiler.
enum TCutterCompensationOption : uint8_t { ccopNIST, ccopEasyLeadIn, ccopNormal };

// One homing command for all axes, or homing of a single axis or of all axes.
enum THomingButtonType : uint8_t { hbmtSingle, hbmtFull };

// ---------------------------------------------------------------------------------------------------------------------
// Types of neighbouring units held by the program settings. They are declared here, at the lowest layer that uses
// them, so that the jog manager, the interpolator, the service servers and the 3D view share one declaration.

// Jog manager: a spaced jog goes on to its full distance when its button is released, or stops on release.
enum TJogSpaceStopMode : uint8_t { jssmFullSpaceAtRelease, jssmStopSpaceAtRelease };

// Interpolator: analysis mode of the tool path (model path in tool colours; real path in tool colours, by feed, by
// velocity, by the Z level of the feed moves).
enum TToolPathMode : uint8_t { tpmd_ModelTool, tpmd_RealTool, tpmd_RealFeed, tpmd_RealVelocity, tpmd_RealFeedZLevel };

// Service servers: no transport security, TLS 1.2 or higher, TLS 1.3 only.
enum TConnectionSecurityPolicy : uint8_t { cnsp_None, cnsp_sslvTLSv1_2, cnsp_sslvTLSv1_3 };

// 3D view: a stored camera view of the scene (camera position and the point looked at).
struct TGLSceneCameraViewInfo {
  bool Active = false;
  float CameraX = 0;
  float CameraY = 0;
  float CameraZ = 0;
  float TargetX = 0;
  float TargetY = 0;
  float TargetZ = 0;

  // Inactive, all six coordinates 0.
  void Init() { *this = TGLSceneCameraViewInfo{}; }
  void Assign(const TGLSceneCameraViewInfo& Source) { *this = Source; }
  bool operator==(const TGLSceneCameraViewInfo&) const = default;
};

// ---------------------------------------------------------------------------------------------------------------------
// Number of members of each stored enumeration.

template <typename E>
inline constexpr int EnumMemberCount = 0;

template <>
inline constexpr int EnumMemberCount<TUnitsMode> = 2;
template <>
inline constexpr int EnumMemberCount<TUserMacroPathMode> = 3;
template <>
inline constexpr int EnumMemberCount<TCameraBrand> = 15;
template <>
inline constexpr int EnumMemberCount<TCameraFormat> = 2;
template <>
inline constexpr int EnumMemberCount<TCameraType> = 2;
template <>
inline constexpr int EnumMemberCount<TCheckChangedFileAction> = 4;
template <>
inline constexpr int EnumMemberCount<TCutterCompensationOption> = 3;
template <>
inline constexpr int EnumMemberCount<THomingButtonType> = 2;
template <>
inline constexpr int EnumMemberCount<TJogSpaceStopMode> = 2;
template <>
inline constexpr int EnumMemberCount<TToolPathMode> = 5;
template <>
inline constexpr int EnumMemberCount<TConnectionSecurityPolicy> = 3;
template <>
inline constexpr int EnumMemberCount<TGCodeViewMode> = 18;
template <>
inline constexpr int EnumMemberCount<TGLAntiAliasing> = 13;
template <>
inline constexpr int EnumMemberCount<TGLSceneNuanceMode> = 2;
template <>
inline constexpr int EnumMemberCount<TGLSceneShaderMode> = 2;
template <>
inline constexpr int EnumMemberCount<TScanColorMode> = 2;
template <>
inline constexpr int EnumMemberCount<TRVColorMode> = 2;
template <>
inline constexpr int EnumMemberCount<TRZColorMode> = 2;
