// Definitions of the numbered G-code parameters that have a fixed meaning for the system (the interpreter's modal
// state, positions, offsets, work coordinate systems, tool, probing and macro results): description, kind of unit,
// read-only and mandatory marks, default value. The numbers the program reads by name are TNGCSystemParameter.
//
// Mandatory: a reset gives the default value, the parameter file always carries it, the text import never clears
// it. Read-only: not for operators or remote clients to change (the parameters library itself does not refuse).
#pragma once

#include "vxCNCTypes.h"
#include "vxNGCSystemParameters.h"

#include <QString>

#include <cstdint>
#include <unordered_map>

struct TNGCParameterInfo {
  int32_t ID = 0;
  bool IsReadOnly = false;
  bool IsMandatory = false;
  TUnitsDataType Units = udtpDummy;
  double DefaultValue = 0;
  QString Description;  // translated when the table is built

  void Init() { *this = TNGCParameterInfo(); }
};

// The definitions by parameter number; the first definition of a number wins.
class TNGCParametersInfo {
 public:
  TNGCParametersInfo() = default;

  // Adds a definition; a number already present keeps its first one and the call does nothing.
  void AddItem(bool IsMandatory, bool IsReadOnly, TUnitsDataType Units, int32_t ID, double DefaultValue,
               const QString& Description);
  // True with the definition of AItem in AData; false (AData unchanged) when there is none.
  bool Find(int32_t AItem, TNGCParameterInfo& AData) const;
  // The definition of ID, nullptr when there is none (valid until the table changes).
  const TNGCParameterInfo* Find(int32_t ID) const;
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Visit(ID, definition) for every definition, in no particular order.
  template <typename F>
  void ForEach(F&& Visit) const {
    for (const auto& [id, info] : FItems) Visit(id, info);
  }
  void Clear() { FItems.clear(); }

  // Adds the system's 222 definitions (descriptions translated now, in the current language).
  void AddSystemDefinitions();

 private:
  std::unordered_map<int32_t, TNGCParameterInfo> FItems;
};
