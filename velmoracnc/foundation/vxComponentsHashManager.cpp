#include "vxComponentsHashManager.h"

TComponentsHashManager::TComponentsHashManager(uint32_t numItems, bool canGrow) {
  // The table grows as needed in any case; the size is only the first reservation.
  Q_UNUSED(canGrow);
  FComponentsHash.reserve(static_cast<qsizetype>(numItems));
}

bool TComponentsHashManager::Add(QObject* component) {
  if (component == nullptr) return false;
  const QString name = component->objectName();
  if (FComponentsHash.contains(name)) return false;
  FComponentsHash.insert(name, component);
  return true;
}

QObject* TComponentsHashManager::Find(const QString& name) const {
  const auto it = FComponentsHash.constFind(name);
  return it == FComponentsHash.constEnd() ? nullptr : it->data();
}
