// The board's own settings: the item table of its interface level, the live values, the
// parameter arrays and the settings CRC that the board publishes as SYS_DATA.CrcData.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bemu {

struct SettingItem {
  std::string name;
  char size = 'L';  // 'B' byte, 'W' word, 'L' long, 'F' flag
  std::string min, max, dp, units;
  int32_t def = 0;
};

// Parses the text form of an item table (one item per line, see data/settings_items_v14.txt).
bool parseItemTable(std::string_view text, std::vector<SettingItem>& out, std::string* error);

// The table of interface level 14, built into the program.
const std::vector<SettingItem>& itemsLevel14();

// Stores a value with the width of an item: bytes and words keep their low bits sign-extended,
// flags become 0 or 1.
int32_t storeWithSize(char size, int64_t value);

struct SettingsArrays {
  static constexpr int kAdvanced = 150, kAux = 32, kPlc = 100, kRtcp = 30, kLinearization = 20;
};

class BoardSettings {
 public:
  explicit BoardSettings(const std::vector<SettingItem>* items = &itemsLevel14());

  const std::vector<SettingItem>& items() const { return *items_; }
  int indexOf(std::string_view name) const;
  void loadDefaults();

  std::vector<int32_t> values;
  std::vector<double> advanced, plc, rtcp;
  std::vector<int32_t> aux, ps, ms;  // AUX and Ms hold signed 16-bit values

  // CRC-32 over every value in table order, AUX, PLC, RTCP, advanced, then Ps[i], Ms[i].
  uint32_t crc() const;

  bool operator==(const BoardSettings& o) const {
    return values == o.values && sameDoubles(advanced, o.advanced) && sameDoubles(plc, o.plc) &&
           sameDoubles(rtcp, o.rtcp) && aux == o.aux && ps == o.ps && ms == o.ms;
  }

 private:
  static bool sameDoubles(const std::vector<double>& a, const std::vector<double>& b);
  const std::vector<SettingItem>* items_;
};

// The two words that a double contributes to the settings CRC.
void crcWordsOfDouble(double v, uint32_t& integerPart, uint32_t& fraction);

// Reads a settings file (controller_settings_root / controller_settings) of table version 14.
bool loadSettingsFile(const std::string& path, BoardSettings& out, std::string* error);

}  // namespace bemu
