/*
 * Fills an access level manager with the panel's fixed feature list, replacing what it held.
 */
#include "vxAccessLevel.h"

#include "vxAccessLevelManager.h"

void RegisterAccessLevelFeatures(TAccessLevelManager* Manager) {
  if (Manager == nullptr) return;
  static const char* const descriptions[] = {
      "Check for Updates",
      "CNC Board Settings",
      "Firmware Manager",
      "Change CNC Board IP",
      "Changes in Parameters Library Protected Variables Section",
      "Force of Digitals and Analogs I/O Values in Board Monitor",
      "Edit of G-Code in the Program Editor",
      "Edit of Service Servers Settings",
      "Add a Work Order",
      "Edit a Work Order",
      "Delete a Work Order",
  };
  Manager->RemoveFeatures();
  // Numbers follow the order of the texts: "Add a Work Order" is ninth and must match
  // alft_AddWorkOrder = 9. Add new texts at the end, or the later numbers shift.
  int32_t id = 1;
  for (const char* description : descriptions)
    Manager->AddFeatureInfo(id++, alvl_EndUser, QString::fromLatin1(description));
}
