// The virtual machine model of the 3D view as the remote API reads and edits it: the placement and look of its parts,
// found by name. The 3D view implements it over its machine model; every operation runs on the main thread, the only
// thread that changes the model.
#pragma once

#include "vxSysUtils.h"

#include <QString>

// The placement and look of one part.
struct TVMPartGeometry {
  QString Name;
  double X = 0, Y = 0, Z = 0;  // millimetres
  TColor Color = 0;            // red in the low byte, then green, then blue
  float Scale = 0;             // stored in single precision
  bool Visible = false;
  float EdgesAngle = 0;  // degrees, single precision
  bool EdgesVisible = false;

  bool operator==(const TVMPartGeometry& Other) const = default;
};

class IVMGeometry {
 public:
  // A machine model with at least one part is loaded.
  virtual bool MachineAvailable() = 0;
  // The first part of that exact name (the fixed, X, Y, Z, master and slave groups in that order): true with its
  // values in Part; false for a name no part has, with Part the cleared record of a new part (empty name).
  virtual bool FindPart(const QString& Name, TVMPartGeometry& Part) = 0;
  // Gives the first part of that name the values of Part (its name aside) and marks the model modified when any of
  // them changed; false when no part has that name.
  virtual bool ModifyPart(const QString& Name, const TVMPartGeometry& Part) = 0;
  // A batch of changes: the scene is rebuilt and the model's change is announced once, at the outermost end.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;

 protected:
  // Holders never free the model through the interface.
  ~IVMGeometry() = default;
};
