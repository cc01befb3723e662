#pragma once
// Machine kinematics: joint positions (X, Y, Z, A, B, C) to tool-tip positions and back.
// Lengths are in the interpolator's length unit (thousandths of a millimetre), rotary
// positions in thousandths of a degree. The transforms change X, Y, Z only.
#include <cstdint>

enum KinematicsModel : int32_t {
  KM_TRIVIAL = 0,
  KM_INDEPENDENT_ROT_AXES = 1,
  KM_ROTARY_TABLE_A = 10,
  KM_ROTARY_TABLE_B = 11,
  KM_TILTING_HEAD_A = 20,
  KM_TILTING_HEAD_B = 21,
  KM_ROTARY_TABLE_AB = 30,
  KM_ROTARY_TABLE_BA = 31,
  KM_ROTARY_TABLE_AC = 32,
  KM_ROTARY_TABLE_BC = 33,
  KM_TILTING_HEAD_AB = 40,
  KM_TILTING_HEAD_BA = 41,
  KM_TILTING_HEAD_CA = 42,
  KM_TILTING_HEAD_CB = 43,
  KM_HEAD_A_TABLE_B = 50,
  KM_HEAD_A_TABLE_C = 51,
  KM_HEAD_B_TABLE_A = 52,
  KM_HEAD_B_TABLE_C = 53,
  KM_TILTING_HEAD_CB_CUSTOM = 100,
};

// Radians per thousandth of a degree.
constexpr double kKinMilliDegToRad = 1.7453292519943296e-05;

struct RotaryAxisRecord {
  double origin[3];     // a point of the axis line
  uint8_t convention;   // 1: positive rotation as programmed, 0: angle negated
  int32_t parallel_to;  // 0 X, 1 Y, 2 Z, -1 not a rotating axis
};

struct KinematicsParameters;
using KinTransformFn = int (*)(const KinematicsParameters* k, const double tool[3], const double in[6], double out[6]);
using KinVectorFn = void (*)(const KinematicsParameters* k, double out[3]);

struct KinematicsParameters {
  int32_t model;
  RotaryAxisRecord rotary[3];  // A, B, C
  int32_t axis_kind[3];        // -1 none, 0 linear, 1 free rotary, 2 rotary head, 3 rotary table
  double H[3];
  double J[3];
  KinTransformFn forward;
  KinTransformFn inverse;
  KinVectorFn aux_vector_a;
  KinVectorFn aux_vector_b;
};

// True for the model ids the interpolator knows.
bool kin_model_known(int32_t model);

// Clears `rec` and selects `model` with the geometry of `src` (may be null for models 0 and 1).
// 0, or -1 for an unknown id or a model from 10 up without a source (the record stays cleared).
int select_kinematics(int32_t model, const KinematicsParameters* src, KinematicsParameters* rec);

// Forward transform: joints -> tool tip. Always 0 for a selected record.
int kin_forward(const KinematicsParameters* k, const double tool[3], const double joints[6], double tip[6]);
// Inverse transform: tool tip -> joints. -1 for model 1 (no inverse).
int kin_inverse(const KinematicsParameters* k, const double tool[3], const double tip[6], double joints[6]);
// Distance of the tool point from each rotary axis line (A, B, C). -1 for models other than 0, 1, 32, 33.
int kin_rotary_radii(const KinematicsParameters* k, const double tool[3], const double pos[6], double radii[3]);
