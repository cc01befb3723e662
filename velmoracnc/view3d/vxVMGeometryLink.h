// The machine model of the 3D view as IVMGeometry: the parts of the virtual machine found by name, read and changed
// through the VM manager, whose records and change rules stay its own.
#pragma once

#include "vxIVMGeometry.h"

class TVMManager;

class TVMGeometryLink final : public IVMGeometry {
 public:
  // Manager outlives the link.
  explicit TVMGeometryLink(TVMManager& Manager) : FManager(Manager) {}

  bool MachineAvailable() override;
  bool FindPart(const QString& Name, TVMPartGeometry& Part) override;
  bool ModifyPart(const QString& Name, const TVMPartGeometry& Part) override;
  void BeginUpdate() override;
  void EndUpdate() override;

 private:
  TVMManager& FManager;
};
