// The board's symbol table: definitions (type code, address, mask or element count), the values
// the board keeps, the value encodings of "R" and "W", and the table text answered to "UA".
#pragma once

#include "bytes.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bemu {

enum class DType { Flag = 0, Byte = 1, Word = 2, Long = 3, Single = 4, Double = 5 };

int wireWidth(DType t);  // bytes of one value on the wire (a flag is one character)
const char* typeName(DType t);

struct SymbolDef {
  std::string name;
  int code = 0;     // type code of the table
  int section = 1;  // table section: 1, 2, 3, 4, 8 symbols, 5 timers
  int address = 0;
  uint16_t mask = 0;  // flags
  int count = 0;      // arrays: element count; 0 for scalars
  bool readOnly = false;
  int storage = -1;                 // value slot (aliases share one)
  int capacity = 0;                 // elements held by the slot
  int baseCode = 0, baseCount = 0;  // as built, before table variants

  DType type() const { return static_cast<DType>(code % 6); }
  bool isArray() const { return (code >= 13 && code <= 17) || (code >= 25 && code <= 29); }
  bool isTimer() const { return section == 5; }
  int multiCode() const { return code <= 17 ? code + 84 : code + 78; }
};

// The arrays of the I/O image, in table order: global arrays of bytes (digital states, forcing
// codes), words (MPG counts) or doubles (analog values). The HMI writes only the forcing arrays.
struct IoArray {
  const char* name;
  int code;
  int count;
  bool forcing;
};
const std::vector<IoArray>& ioArrays();
const IoArray* findIoArray(std::string_view name);  // nullptr for a name that is not an I/O array
// The field-bus symbols: EC_MAIN.*, EC_FUN.* and the status array's name without prefix.
bool isEtherCatSymbol(std::string_view name);

// Changes of the published table, used to exercise the HMI's table loader.
struct TableVariant {
  std::string kind;  // missing, count, type, bad_code, flag_without_mask, bad_header, empty_item, duplicate
  std::string symbol;
  int value = 0;
};

class SymbolStore {
 public:
  // Definition. Returns the symbol id. `aliasOf` makes a second name for an existing symbol.
  int add(const std::string& name, int code, int count = 0, bool readOnly = false, int section = 0);
  int addAlias(const std::string& name, const std::string& of);
  int addTimer(const std::string& name);
  // Assigns addresses in table order (flags of one type code share 16-bit words).
  void finalize();

  int find(std::string_view name) const;
  const SymbolDef& def(int id) const { return defs_[id]; }
  size_t size() const { return defs_.size(); }
  // Symbols at an address (several for a flag word, several for aliases).
  const std::vector<int>* atAddress(int address) const;

  double get(int id, int index = 1) const;
  void set(int id, double value, int index = 1);
  int64_t getInt(int id, int index = 1) const { return static_cast<int64_t>(get(id, index)); }

  // Values on the wire.
  void encode(int id, int index, Bytes& out) const;
  bool decode(int id, const uint8_t* p, double& value, bool strictFlag) const;
  // Stores a value the way the board's memory holds it (width, sign, flag 0/1).
  static double normalize(DType t, double v);

  std::string tableText() const;
  // Applies table variants; "type" and "count" change what the board itself answers too.
  void setVariants(std::vector<TableVariant> v);
  const std::vector<TableVariant>& variants() const { return variants_; }

 private:
  std::vector<SymbolDef> defs_;
  std::vector<std::vector<double>> slots_;
  std::unordered_map<std::string, int> byName_;
  std::unordered_map<int, std::vector<int>> byAddress_;
  std::vector<TableVariant> variants_;
};

// Builds the table of this board application: INTFMON, IMED, SYS_DATA, SYS_EDIT (the given
// settings items), SYS_DATR, I_O, EC_MAIN, EC_FUN, ALARMS, WARNINGS, a few board-internal extras
// and two timers.
struct SettingItem;
void buildBoardSymbols(SymbolStore& store, const std::vector<SettingItem>& items);

}  // namespace bemu
