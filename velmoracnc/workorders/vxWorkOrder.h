// One work order as the manager keeps it, and its XML file (version 1):
//
//   work_order_root
//     work_order  version, order_code
//       data      revision_number, order_state, order_locked, order_priority, job_order_code, customer_code,
//                 item_code, material_code, use_deadline_datetime, the seven *_datetime (raw file times),
//                 time_for_setup, time_for_idle, time_for_work, time_total
//         file    eight, one per slot: id, file_name, file_state, pieces_per_file, requested_pieces,
//                 produced_pieces, discarded_pieces
//         order_notes, operator_notes   text content
//       logs
//         log     one per log item, oldest first: log_id, log_datetime, log_info_1, log_info_2
//
// Written as UTF-8, never scrambled, through the safe writer (a failed write leaves the old file as it was). Reading
// is all or nothing. What a load changes: the code is not read (the folder name decides it), every slot loads
// closed, and an order saved while being edited loads as a draft, one saved active or running as ready; so after a
// restart no order is active while its log and times keep what happened.
#pragma once

#include "vxIMemento.h"
#include "vxWorkOrderTypes.h"

#include <QString>

class TWorkOrder {
 public:
  TWorkOrder() { Data.Init(); }
  virtual ~TWorkOrder() = default;
  TWorkOrder(const TWorkOrder&) = delete;
  TWorkOrder& operator=(const TWorkOrder&) = delete;

  void Clear() { Data.Init(); }

  // Replaces Data by the file's content; false on any failure, with Data re-initialised. Error (optional) tells why.
  bool LoadFromFile(const QString& FileName, QString* Error = nullptr);
  // Replaces Data by the content of Memento's work_order child; false on any failure, with Data re-initialised.
  bool LoadFromMemento(const IMementoPtr& Memento, QString* Error = nullptr);
  // Writes the whole file, replacing an existing one (the folder must exist); false on any failure.
  bool SaveToFile(const QString& FileName) const;
  // Appends a work_order element with all content to Memento.
  bool SaveToMemento(const IMementoPtr& Memento) const;

  TWorkOrderData Data;
};

// Names of the file's root element and its format version.
inline const QString WorkOrderRootName = QStringLiteral("work_order_root");
constexpr int32_t WorkOrderFileVersion = 1;
