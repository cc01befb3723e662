/*
 * Resets, copies and compares the records that carry tool, kinematics and axis data to the 3D
 * view. The comparisons are exact and have no tolerance, so the smallest numeric difference counts
 * as a change.
 */
#include "vxGLSceneTypes.h"

void TGLSceneToolInfo::Init() {
  Visible = false;
  ShowAxes = false;
  Info.Init();
  Mode = sctm_UseInfo;
  LaserBeamHeight = 0;
}

// The fields are listed by hand here, in Init and in IsEqualTo, so a new field has to be added to
// all three.
void TGLSceneToolInfo::Assign(const TGLSceneToolInfo& Source) {
  Visible = Source.Visible;
  ShowAxes = Source.ShowAxes;
  Info.Assign(Source.Info);
  Mode = Source.Mode;
  LaserBeamHeight = Source.LaserBeamHeight;
}

bool TGLSceneToolInfo::IsEqualTo(const TGLSceneToolInfo& Other) const {
  // The flags and the mode come first, so the tool records are compared only when those agree.
  return Visible == Other.Visible && ShowAxes == Other.ShowAxes && Mode == Other.Mode && Info.IsEqualTo(Other.Info) &&
         LaserBeamHeight == Other.LaserBeamHeight;
}

// Init and Assign handle this record as a whole, but a field left out of this chain could change
// without being noticed.
bool TGLSceneKinematicsInfo::IsEqualTo(const TGLSceneKinematicsInfo& O) const {
  return Model == O.Model && XAxisEnabled == O.XAxisEnabled && YAxisEnabled == O.YAxisEnabled &&
         ZAxisEnabled == O.ZAxisEnabled && AAxisEnabled == O.AAxisEnabled && BAxisEnabled == O.BAxisEnabled &&
         CAxisEnabled == O.CAxisEnabled && XAxisType == O.XAxisType && YAxisType == O.YAxisType &&
         ZAxisType == O.ZAxisType && AAxisType == O.AAxisType && BAxisType == O.BAxisType && CAxisType == O.CAxisType &&
         AAxisConvention == O.AAxisConvention && AAxisOriginMode == O.AAxisOriginMode &&
         AAxisOriginX == O.AAxisOriginX && AAxisOriginY == O.AAxisOriginY && AAxisOriginZ == O.AAxisOriginZ &&
         AAxisParallelTo == O.AAxisParallelTo && BAxisConvention == O.BAxisConvention &&
         BAxisOriginMode == O.BAxisOriginMode && BAxisOriginX == O.BAxisOriginX && BAxisOriginY == O.BAxisOriginY &&
         BAxisOriginZ == O.BAxisOriginZ && BAxisParallelTo == O.BAxisParallelTo &&
         CAxisConvention == O.CAxisConvention && CAxisOriginMode == O.CAxisOriginMode &&
         CAxisOriginX == O.CAxisOriginX && CAxisOriginY == O.CAxisOriginY && CAxisOriginZ == O.CAxisOriginZ &&
         CAxisParallelTo == O.CAxisParallelTo && H.IsEqualTo(O.H) && J.IsEqualTo(O.J);
}

bool TGLSceneAxesPositions::IsEqualTo(const TGLSceneAxesPositions& O) const {
  // A move of X from 10 to 10.0001 makes the samples unequal, while 0 and -0 count as equal.
  return X == O.X && Y == O.Y && Z == O.Z && A == O.A && B == O.B && C == O.C && OX == O.OX && OY == O.OY &&
         OZ == O.OZ && TX == O.TX && TY == O.TY && TZ == O.TZ && ToolVisible == O.ToolVisible;
}
