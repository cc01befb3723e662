// Finds a window's component (control, label, action) by its object name in constant time.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

class TComponentsHashManager {
 public:
  TComponentsHashManager() : TComponentsHashManager(1024, true) {}
  TComponentsHashManager(uint32_t NumItems, bool CanGrow);

  // Adds the component under its object name; false for nullptr or a name already registered.
  bool Add(QObject* Component);
  // The component registered under the name; nullptr when there is none (or it was destroyed).
  QObject* Find(const QString& Name) const;
  int Count() const { return static_cast<int>(FComponentsHash.size()); }

 private:
  QHash<QString, QPointer<QObject>> FComponentsHash;
};
