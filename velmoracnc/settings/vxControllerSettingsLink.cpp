#include "vxControllerSettingsLink.h"

void TControllerSettingsLink::Assign(const IControllerSettingsLink& Source) {
  const auto* other = dynamic_cast<const TControllerSettingsLink*>(&Source);
  if (!other) return;
  // The values change hands; where this object keeps its backup copy does not.
  const QString backupPath = FSettings->BackupPath();
  FSettings->Assign(other->Settings());
  FSettings->SetBackupPath(backupPath);
}

std::unique_ptr<IControllerSettingsLink> TControllerSettingsLink::CreateNew() const {
  return std::make_unique<TControllerSettingsLink>(std::make_unique<TControllerSettings>());
}
