/*
 * A stack-held scope keeps the dimmer off until the modal macros manager closes.
 */
#include "vxMacrosManagementOpener.h"

#include "vxApplicationDimmer.h"
#include "vxMacrosManagerView.h"

void OpenMacrosManagement(TCNCManager& Manager, QWidget* Parent) {
  const TApplicationDimmerModeScope noDimmer(apdm_None);
  ShowMacrosManagement(Manager, Parent);
}
