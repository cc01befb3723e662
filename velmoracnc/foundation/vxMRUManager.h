// The list of the most recently used program files, newest first.
#pragma once

#include "vxIMemento.h"

#include <QString>

#include <cstdint>
#include <vector>

class TMRUManager {
 public:
  TMRUManager();

  // Folder of the backup copy of the list's own file (ending with a delimiter); empty: no backup.
  const QString& BackupPath() const { return FBackupPath; }
  void SetBackupPath(const QString& Value) { FBackupPath = Value; }
  int32_t Count() const { return FCount; }
  int32_t MaxItems() const { return FMaxItems; }
  // Resizes the list (new slots empty); Count is cut to the new size.
  void SetMaxItems(int32_t Value);

  // The entry at Index, or an empty text outside 0..Count-1.
  QString GetItems(int32_t Index) const;
  QString Items(int32_t Index) const { return GetItems(Index); }

  // Makes Item the newest entry (moving it up when present; names compared exactly).
  void Push(const QString& Item);
  void Delete(int32_t Index);
  void Clear() { FCount = 0; }
  // Deletes every entry whose file does not exist.
  void ValidateItems();

  // Child "mru" with one "file" element (attribute "name") per entry, newest first.
  bool SaveToMemento(const IMementoPtr& Memento);
  // False (and an empty list) unless "mru" holds 1..MaxItems "file" elements that all have a name.
  bool LoadFromMemento(const IMementoPtr& Memento);
  // The list's own memento file (root "mru_root"), plus its backup copy when there is one.
  bool SaveToFile(const QString& FileName);
  // Loads the file, or its backup copy when the file is damaged (then the file is rewritten from it).
  bool LoadFromFile(const QString& FileName);

 private:
  bool LoadFromSingleFile(const QString& FileName);
  bool WriteFile(const QString& FileName);

  QString FBackupPath;
  int32_t FCount = 0;
  std::vector<QString> FItems;
  int32_t FMaxItems = 0;
};
