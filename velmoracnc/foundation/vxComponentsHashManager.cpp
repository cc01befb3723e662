#include "vxComponentsHashManager.h"

TComponentsHashManager::TComponentsHashManager(uint32_t NumItems, bool CanGrow) {
  // The table grows as needed in any case; the size is only the first reservation.
  Q_UNUSED(CanGrow);
  FComponentsHash.reserve(static_cast<qsizetype>(NumItems));
}

bool TComponentsHashManager::Add(QObject* Component) {
  if (Component == nullptr) return false;
  const QString name = Component->objectName();
  if (FComponentsHash.contains(name)) return false;
  FComponentsHash.insert(name, Component);
  return true;
}

QObject* TComponentsHashManager::Find(const QString& Name) const {
  const auto it = FComponentsHash.constFind(Name);
  return it == FComponentsHash.constEnd() ? nullptr : it->data();
}
