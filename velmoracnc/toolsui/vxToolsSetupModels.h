// The two tables of the tool changer page: the changer's slots (one column per slot, rows tool picture, id,
// diameter, length) and the tool in the spindle. Entry in the id, diameter and length cells follows the changer's
// rules; the frame supplies the state both read.
#pragma once

#include "vxToolsSetupLogic.h"

#include <QAbstractTableModel>

#include <functional>

class TNGCTools;

// What both tables read and what an entry may ask of the page.
struct TToolsSetupContext {
  TNGCTools* Tools = nullptr;
  TCheckedSlots* Checked = nullptr;
  std::function<int32_t()> ToolInSpindle;
  std::function<bool()> Connected;
  // Asks the library to take a tool it does not hold yet (id, slot); true when it was added.
  std::function<bool(int32_t ToolID, int32_t SlotID)> RequestAddNewTool;
  // Sends the set-loaded-tool text for a tool id.
  std::function<void(int32_t ToolID)> SetLoadedTool;
};

enum TToolsSetupRow : uint8_t { tsrPicture, tsrID, tsrDiameter, tsrLength, tsrCount };

class TToolsSlotsModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  TToolsSlotsModel(const TToolsSetupContext& Context, QObject* Parent = nullptr);
  void Refresh();

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;

  // List index of the tool held by slot Column + 1, or -1.
  int32_t SlotTool(int Column) const;

 private:
  void EnterToolID(int32_t Slot, const QString& Typed);
  const TToolsSetupContext& FContext;
};

class TLoadedToolModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  TLoadedToolModel(const TToolsSetupContext& Context, QObject* Parent = nullptr);
  void Refresh();

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;

 private:
  // List index of the spindle's tool, or -1.
  int32_t LoadedIndex() const;
  const TToolsSetupContext& FContext;
};

// Light green of an empty slot's cells, teal of a checked slot's picture.
QColor EmptySlotColor();
QColor CheckedSlotColor();
