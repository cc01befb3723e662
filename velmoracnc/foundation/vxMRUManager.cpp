/*
 * Keeps a newest-first list in a vector of fixed size, of which only the first FCount places are
 * in use, and stores it as an XML memento. Push and Delete reorder the places by rotation instead
 * of growing or shrinking the vector. Saving runs from SaveToFile through WriteFile to
 * SaveToMemento, loading from LoadFromFile through LoadFromSingleFile to LoadFromMemento. With a
 * backup folder set, a successful load or save also tries to write the other copy.
 */
#include "vxMRUManager.h"

#include "vxExceptionUtils.h"
#include "vxFileUtils.h"
#include "vxFoundationLog.h"
#include "vxXMLMemento.h"

#include <QFileInfo>

#include <algorithm>

TMRUManager::TMRUManager() { SetMaxItems(8); }

void TMRUManager::SetMaxItems(int32_t Value) {
  if (Value < 0) Value = 0;
  if (Value == FMaxItems) return;
  // FMaxItems always equals the size of FItems; the index checks elsewhere rely on it.
  FItems.resize(static_cast<size_t>(Value));  // new places are empty
  FMaxItems = Value;
  if (FCount > Value) FCount = Value;
}

QString TMRUManager::GetItems(int32_t Index) const {
  if (Index < 0 || Index >= FCount) return QString();
  return FItems[static_cast<size_t>(Index)];
}

void TMRUManager::Push(const QString& Item) {
  if (FMaxItems == 0) return;
  const auto first = FItems.begin();
  const auto used = first + FCount;
  const auto found = std::find(first, used, Item);
  if (found != used) {
    std::rotate(first, found, found + 1);  // moves the item to the front, keeping the order of the others
    return;
  }
  // Growing the count first takes an unused place into the rotation. With three places all used,
  // pushing D on A, B, C rotates to C, A, B and then gives D, A, B.
  if (FCount < FMaxItems) ++FCount;
  // The last entry (the oldest one when the list is full) is overwritten by the new front item.
  std::rotate(first, first + (FCount - 1), first + FCount);
  FItems[0] = Item;
}

void TMRUManager::Delete(int32_t Index) {
  if (Index < 0 || Index >= FMaxItems || Index >= FCount) return;
  // The removed entry travels to the last used place: Delete(0) on A, B, C gives B, C, A, then A
  // is cleared and the count becomes 2.
  std::rotate(FItems.begin() + Index, FItems.begin() + Index + 1, FItems.begin() + FCount);
  FItems[static_cast<size_t>(FCount - 1)].clear();
  --FCount;
}

void TMRUManager::ValidateItems() {
  // Runs backwards because Delete shifts the later entries down, and those have been checked
  // already.
  for (int32_t i = FCount - 1; i >= 0; --i)
    if (!QFileInfo::exists(FItems[static_cast<size_t>(i)])) Delete(i);
}

bool TMRUManager::SaveToMemento(const IMementoPtr& Memento) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] {
    if (!Memento) RaiseAbort();
    IMementoPtr mru = Memento->ForceChild(QStringLiteral("mru"));
    if (!mru) RaiseAbort();
    for (int32_t i = 0; i < FCount; ++i) {
      IMementoPtr file = mru->CreateChild(QStringLiteral("file"));
      if (!file) RaiseAbort();
      file->PutString(QStringLiteral("name"), FItems[static_cast<size_t>(i)]);
    }
    return true;
  });
}

bool TMRUManager::LoadFromMemento(const IMementoPtr& Memento) {
  Clear();
  try {
    if (!Memento) RaiseAbort();
    IMementoPtr mru = Memento->GetChild(QStringLiteral("mru"));
    if (!mru) RaiseAbort();
    const IMementoArray files = mru->GetChildren(QStringLiteral("file"));
    // A list longer than FMaxItems is refused whole, not cut; this also keeps the index into
    // FItems below in range.
    if (files.empty() || files.size() > static_cast<size_t>(FMaxItems)) RaiseAbort();
    for (size_t i = 0; i < files.size(); ++i) {
      QString name;
      if (!files[i]->GetString(QStringLiteral("name"), name)) RaiseAbort();
      FItems[i] = name;
    }
    // Set only after all names are read, so a half-read list is not counted.
    FCount = static_cast<int32_t>(files.size());
    return true;
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
    Clear();
    return false;
  }
}

bool TMRUManager::WriteFile(const QString& FileName) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] {
    IMementoPtr root = CreateXMLMemento(QStringLiteral("mru_root"));
    if (!SaveToMemento(root)) return false;
    return AsPersistable(root)->SaveToFile(FileName, MementoEncodingUTF8, false);
  });
}

bool TMRUManager::SaveToFile(const QString& FileName) {
  if (!WriteFile(FileName)) return false;
  const QString backup = GetBackupFileName(FBackupPath, FileName);
  if (!backup.isEmpty()) WriteFile(backup);  // a failed backup does not fail the save
  return true;
}

bool TMRUManager::LoadFromSingleFile(const QString& FileName) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] {
    IMementoPtr root = LoadXMLMemento(FileName);
    if (!root || root->GetName() != QLatin1String("mru_root")) return false;
    return LoadFromMemento(root);
  });
}

bool TMRUManager::LoadFromFile(const QString& FileName) {
  Clear();
  const QString backup = GetBackupFileName(FBackupPath, FileName);
  // The copy is refreshed only after the main file has loaded, so a damaged main file does not
  // replace a good copy.
  if (LoadFromSingleFile(FileName)) {
    if (!backup.isEmpty()) WriteFile(backup);  // refresh the backup copy
    return true;
  }
  if (!backup.isEmpty() && LoadFromSingleFile(backup)) {
    WriteFile(FileName);  // restore the main file from the copy
    return true;
  }
  Clear();
  return false;
}
