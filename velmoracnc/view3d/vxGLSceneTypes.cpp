#include "vxGLSceneTypes.h"

void TGLSceneToolInfo::Init() {
  Visible = false;
  ShowAxes = false;
  Info.Init();
  Mode = sctm_UseInfo;
  LaserBeamHeight = 0;
}

void TGLSceneToolInfo::Assign(const TGLSceneToolInfo& Source) {
  Visible = Source.Visible;
  ShowAxes = Source.ShowAxes;
  Info.Assign(Source.Info);
  Mode = Source.Mode;
  LaserBeamHeight = Source.LaserBeamHeight;
}

bool TGLSceneToolInfo::IsEqualTo(const TGLSceneToolInfo& Other) const {
  return Visible == Other.Visible && ShowAxes == Other.ShowAxes && Mode == Other.Mode && Info.IsEqualTo(Other.Info) &&
         LaserBeamHeight == Other.LaserBeamHeight;
}

bool TGLSceneKinematicsInfo::IsEqualTo(const TGLSceneKinematicsInfo& o) const {
  return Model == o.Model && XAxisEnabled == o.XAxisEnabled && YAxisEnabled == o.YAxisEnabled &&
         ZAxisEnabled == o.ZAxisEnabled && AAxisEnabled == o.AAxisEnabled && BAxisEnabled == o.BAxisEnabled &&
         CAxisEnabled == o.CAxisEnabled && XAxisType == o.XAxisType && YAxisType == o.YAxisType &&
         ZAxisType == o.ZAxisType && AAxisType == o.AAxisType && BAxisType == o.BAxisType && CAxisType == o.CAxisType &&
         AAxisConvention == o.AAxisConvention && AAxisOriginMode == o.AAxisOriginMode &&
         AAxisOriginX == o.AAxisOriginX && AAxisOriginY == o.AAxisOriginY && AAxisOriginZ == o.AAxisOriginZ &&
         AAxisParallelTo == o.AAxisParallelTo && BAxisConvention == o.BAxisConvention &&
         BAxisOriginMode == o.BAxisOriginMode && BAxisOriginX == o.BAxisOriginX && BAxisOriginY == o.BAxisOriginY &&
         BAxisOriginZ == o.BAxisOriginZ && BAxisParallelTo == o.BAxisParallelTo &&
         CAxisConvention == o.CAxisConvention && CAxisOriginMode == o.CAxisOriginMode &&
         CAxisOriginX == o.CAxisOriginX && CAxisOriginY == o.CAxisOriginY && CAxisOriginZ == o.CAxisOriginZ &&
         CAxisParallelTo == o.CAxisParallelTo && H.IsEqualTo(o.H) && J.IsEqualTo(o.J);
}

bool TGLSceneAxesPositions::IsEqualTo(const TGLSceneAxesPositions& o) const {
  return X == o.X && Y == o.Y && Z == o.Z && A == o.A && B == o.B && C == o.C && OX == o.OX && OY == o.OY &&
         OZ == o.OZ && TX == o.TX && TY == o.TY && TZ == o.TZ && ToolVisible == o.ToolVisible;
}
