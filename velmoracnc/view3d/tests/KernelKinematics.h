// motionkernel's forward and inverse transforms for the 3D view's tests: one committed interpolator handle set up
// from the view's kinematics record (model, axis kinds, conventions, parallel axes, origins, H and J), taking joints,
// tool vector and tool tip in millimetres and degrees.
#pragma once

#include "mk_interpolator.h"
#include "vxGLSceneTypes.h"

#include <gtest/gtest.h>

#include <glm/vec3.hpp>

#include <string>

class TKernelKinematics {
 public:
  // motionkernel's length unit and its rotary unit: thousandths of a millimetre and of a degree.
  static constexpr double UnitsPerMm = 1000;

  explicit TKernelKinematics(const TGLSceneKinematicsInfo& K) : FHandle(VelmoraCncGetHandle()) {
    const auto set = [&](const std::string& Name, double Value) {
      EXPECT_EQ(VelmoraCncSetParam(FHandle, Name.c_str(), Value), 0) << Name;
    };
    const TGLSceneAxisType types[6] = {gsat_Linear, gsat_Linear, gsat_Linear, K.AAxisType, K.BAxisType, K.CAxisType};
    for (int i = 0; i < 6; ++i) {
      const std::string axis(1, "XYZABC"[i]);
      set(axis + "AxisType", types[i]);
      set(axis + "Measure", 1000);
      set(axis + "Pulse", 1000);
      set(axis + "MaxVelocity", 6000);
      set(axis + "Acceleration", 1000000);
      set(axis + "MaxLimitJog", 1000000);
      set(axis + "MinLimitJog", -1000000);
    }
    struct TRotary {
      const char* Axis;
      bool Convention;
      double X, Y, Z;
      int32_t ParallelTo;
    };
    const TRotary rotaries[] = {
        {"A", K.AAxisConvention, K.AAxisOriginX, K.AAxisOriginY, K.AAxisOriginZ, K.AAxisParallelTo},
        {"B", K.BAxisConvention, K.BAxisOriginX, K.BAxisOriginY, K.BAxisOriginZ, K.BAxisParallelTo},
        {"C", K.CAxisConvention, K.CAxisOriginX, K.CAxisOriginY, K.CAxisOriginZ, K.CAxisParallelTo}};
    for (const TRotary& r : rotaries) {
      const std::string axis(r.Axis);
      set(axis + "AxisConvention", r.Convention ? 1 : 0);
      set(axis + "AxisOriginX", r.X * UnitsPerMm);
      set(axis + "AxisOriginY", r.Y * UnitsPerMm);
      set(axis + "AxisOriginZ", r.Z * UnitsPerMm);
      set(axis + "ParallelTo", r.ParallelTo);
    }
    const float h[3] = {K.H.X, K.H.Y, K.H.Z}, j[3] = {K.J.X, K.J.Y, K.J.Z};
    for (int i = 0; i < 3; ++i) {
      const std::string c(1, "XYZ"[i]);
      set("Kinematics:H:" + c, h[i] * UnitsPerMm);
      set("Kinematics:J:" + c, j[i] * UnitsPerMm);
    }
    set("Kinematics:Model", K.Model);
    EXPECT_EQ(VelmoraCncAllParametersSet(FHandle, 4, 20), 0);
  }
  ~TKernelKinematics() { VelmoraCncFreeHandle(FHandle); }
  TKernelKinematics(const TKernelKinematics&) = delete;
  TKernelKinematics& operator=(const TKernelKinematics&) = delete;

  // The tool tip of the joints X, Y, Z, A, B, C of P with its tool vector (TX, TY, TZ).
  glm::dvec3 Forward(const TGLSceneAxesPositions& P) const {
    const double joints[6] = {P.X, P.Y, P.Z, P.A, P.B, P.C};
    double q[6], tip[6], tool[3];
    Scale(joints, 6, q);
    ToolOf(P, tool);
    EXPECT_EQ(VelmoraCncForwardKinematics(FHandle, q, tool, tip), 0);
    return glm::dvec3(tip[0], tip[1], tip[2]) / UnitsPerMm;
  }

  // The joints X, Y, Z that put the tool tip at Tip with the rotary joints and the tool vector of P.
  glm::dvec3 Inverse(const glm::dvec3& Tip, const TGLSceneAxesPositions& P) const {
    const double pose[6] = {Tip.x, Tip.y, Tip.z, P.A, P.B, P.C};
    double p[6], q[6], tool[3];
    Scale(pose, 6, p);
    ToolOf(P, tool);
    EXPECT_EQ(VelmoraCncInverseKinematics(FHandle, p, tool, q), 0);
    return glm::dvec3(q[0], q[1], q[2]) / UnitsPerMm;
  }

 private:
  static void Scale(const double* In, int Count, double* Out) {
    for (int i = 0; i < Count; ++i) Out[i] = In[i] * UnitsPerMm;
  }
  static void ToolOf(const TGLSceneAxesPositions& P, double* Tool) {
    const double t[3] = {P.TX, P.TY, P.TZ};
    Scale(t, 3, Tool);
  }

  void* FHandle;
};
