/*
 * Holds a board's settings as 32-bit values in the order of an item table, together with six
 * parameter arrays, and computes a checksum over them. The table is parsed from text, and an
 * item's index there is also its index in values. Defaults and values from an XML file pass
 * through the same narrowing to the item's size. A file is loaded into a fresh set of defaults
 * that replaces the caller's settings only at the very end.
 */
#include "settings.h"

#include "digest.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <sstream>
#include <unordered_map>

namespace bemu {

extern const char* const kSettingsItemsLevel14;

// All or nothing: the first bad line empties out and returns false, with the reason in error if
// one is given. Fields are split at white space, and text after the seventh is ignored.
bool parseItemTable(std::string_view text, std::vector<SettingItem>& out, std::string* error) {
  out.clear();
  std::istringstream in{std::string(text)};
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& what) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + what;
    out.clear();
    return false;
  };
  while (std::getline(in, line)) {
    // Counted before comments and blank lines are skipped, so the number in a message matches the
    // text.
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    SettingItem it;
    std::string size, def;
    if (!(f >> it.name >> size >> it.min >> it.max >> it.dp >> it.units >> def)) return fail("seven fields expected");
    if (size.size() != 1 || std::strchr("BWLF", size[0]) == nullptr) return fail("bad size " + size);
    it.size = size[0];
    // A dash stands for an empty field, which could not be told apart in text split at white
    // space.
    for (auto* s : {&it.min, &it.max, &it.dp})
      if (*s == "-") s->clear();
    int32_t v = 0;
    auto [end, ec] = std::from_chars(def.data(), def.data() + def.size(), v);
    // The whole field must be a 32-bit number: "12x" stops before its end and "3000000000" is out
    // of range.
    if (ec != std::errc() || end != def.data() + def.size()) return fail("bad default " + def);
    it.def = v;
    out.push_back(std::move(it));
  }
  return true;
}

// Parsed once, on the first call, and kept for the life of the program, so its address can serve
// as the key in indexOf(). A table that does not parse throws.
const std::vector<SettingItem>& itemsLevel14() {
  static const std::vector<SettingItem> items = [] {
    std::vector<SettingItem> v;
    std::string err;
    if (!parseItemTable(kSettingsItemsLevel14, v, &err)) throw std::runtime_error("settings table: " + err);
    return v;
  }();
  return items;
}

// Keeps the low bits of the item's size and reads them as signed: 200 as B becomes -56, 40000 as W
// becomes -25536. F turns every value but 0 into 1.
int32_t storeWithSize(char size, int64_t value) {
  switch (size) {
    case 'B': return static_cast<int32_t>(signExtend(static_cast<uint64_t>(value), 8));
    case 'W': return static_cast<int32_t>(signExtend(static_cast<uint64_t>(value), 16));
    case 'F': return value != 0 ? 1 : 0;
    default: return static_cast<int32_t>(signExtend(static_cast<uint64_t>(value), 32));
  }
}

// Only the pointer is kept, so the table must outlive the settings.
BoardSettings::BoardSettings(const std::vector<SettingItem>* items) : items_(items) { loadDefaults(); }

int BoardSettings::indexOf(std::string_view name) const {
  // One name index per item table, built on first use.
  static std::mutex lock;
  // The key is the table's address, so a table must not change after its first lookup. The lock
  // guards the map, which all settings objects share.
  static std::unordered_map<const void*, std::unordered_map<std::string, int>> indexes;
  std::lock_guard<std::mutex> g(lock);
  auto& idx = indexes[items_];
  // emplace keeps the first entry, so of two items with the same name the earlier one is found.
  if (idx.empty())
    for (size_t i = 0; i < items_->size(); ++i) idx.emplace((*items_)[i].name, static_cast<int>(i));
  auto f = idx.find(std::string(name));
  return f == idx.end() ? -1 : f->second;
}

// Also gives the arrays their lengths, on which the id check in loadSettingsFile() relies. ps and
// ms must stay equally long, as crc() walks them in pairs.
void BoardSettings::loadDefaults() {
  values.clear();
  for (const auto& it : *items_) values.push_back(storeWithSize(it.size, it.def));
  advanced.assign(SettingsArrays::kAdvanced, 0.0);
  plc.assign(SettingsArrays::kPlc, 0.0);
  rtcp.assign(SettingsArrays::kRtcp, 0.0);
  aux.assign(SettingsArrays::kAux, 0);
  ps.assign(SettingsArrays::kLinearization, 0);
  ms.assign(SettingsArrays::kLinearization, 0);
}

bool BoardSettings::sameDoubles(const std::vector<double>& a, const std::vector<double>& b) {
  // Compares bits and not numbers: a NaN equals the same NaN, while 0.0 and -0.0 differ.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

void crcWordsOfDouble(double v, uint32_t& integerPart, uint32_t& fraction) {
  // NaN and the infinities count as 0, since converting them to an integer is undefined.
  if (!std::isfinite(v)) {
    integerPart = fraction = 0;
    return;
  }
  // -2.75 gives the integer part -2 and the fraction -75000. Beyond 32 bits the integer part stays
  // at the limit: 3000000000.5 gives 0x7FFFFFFF and 50000.
  double t = std::trunc(v);
  if (v > 2147483647.0)
    integerPart = 0x7FFFFFFFu;
  else if (v < -2147483648.0)
    integerPart = 0x80000000u;
  else
    integerPart = static_cast<uint32_t>(static_cast<int32_t>(t));
  // The fraction always comes from the true integer part, so it stays within +-99999.
  fraction = static_cast<uint32_t>(static_cast<int32_t>(std::trunc((v - t) * 100000.0)));
}

// The order of the groups and the widths are part of the result; changing either changes the
// checksum of the same settings. Words of aux and ms count with their low 16 bits, sign extended.
uint32_t BoardSettings::crc() const {
  Crc32 c;
  for (int32_t v : values) c.addWord(static_cast<uint32_t>(v));
  for (int32_t v : aux) c.addWord(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))));
  auto addDoubles = [&](const std::vector<double>& arr) {
    for (double d : arr) {
      uint32_t a, b;
      crcWordsOfDouble(d, a, b);
      c.addWord(a);
      c.addWord(b);
    }
  };
  addDoubles(plc);
  addDoubles(rtcp);
  addDoubles(advanced);
  for (size_t i = 0; i < ps.size(); ++i) {
    c.addWord(static_cast<uint32_t>(ps[i]));
    c.addWord(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(ms[i]))));
  }
  return c.value();
}

bool loadSettingsFile(const std::string& path, BoardSettings& out, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = path + ": " + what;
    return false;
  };
  pugi::xml_document doc;
  auto res = doc.load_file(path.c_str());
  if (!res) return fail(std::string("not readable as XML (") + res.description() + ")");
  pugi::xml_node root = doc.document_element();
  // The element may be the root itself or a direct child of it.
  pugi::xml_node cs = std::strcmp(root.name(), "controller_settings") == 0 ? root : root.child("controller_settings");
  if (!cs) return fail("no controller_settings element");
  if (cs.attribute("version").as_int(1) != 1) return fail("unknown format version");
  pugi::xml_node infos = cs.child("infos");
  if (!infos) return fail("no infos element");
  // A missing version counts as 1 and is therefore refused below.
  int version = infos.attribute("version").as_int(1);
  if (version != 14) return fail("table version " + std::to_string(version) + " is not supported (14 only)");
  BoardSettings s(&out.items());
  bool any = false;
  for (pugi::xml_node info : infos.children("info")) {
    any = true;
    pugi::xml_attribute name = info.attribute("name");
    if (!name) return fail("info without name");
    int i = s.indexOf(name.value());
    // Names the table does not know are skipped, and items the file does not name keep their
    // defaults.
    if (i < 0) continue;
    pugi::xml_attribute value = info.attribute("value");
    if (!value) return fail(std::string("info ") + name.value() + " without value");
    s.values[i] = storeWithSize(s.items()[i].size, value.as_llong());
  }
  if (!any) return fail("infos without info");
  struct Group {
    const char* group;
    const char* elem;
    std::vector<double>* d;
    std::vector<int32_t>* n;
    int bits;
  } groups[] = {{"advanced_parameters", "advanced_parameter", &s.advanced, nullptr, 0},
                {"aux_parameters", "aux_parameter", nullptr, &s.aux, 16},
                {"plc_parameters", "plc_parameter", &s.plc, nullptr, 0},
                {"rtcp_parameters", "rtcp_parameter", &s.rtcp, nullptr, 0},
                {"scan_laser_linearization_ps", "scan_laser_linearization_p", nullptr, &s.ps, 32},
                {"scan_laser_linearization_ms", "scan_laser_linearization_m", nullptr, &s.ms, 16}};
  for (const auto& g : groups) {
    pugi::xml_node node = cs.child(g.group);
    // Each of the six groups must be there with at least one element, though not with all of them.
    if (!node || !node.child(g.elem)) return fail(std::string("missing ") + g.group);
    size_t len = g.d ? g.d->size() : g.n->size();
    for (pugi::xml_node e : node.children(g.elem)) {
      pugi::xml_attribute id = e.attribute("id");
      if (!id) return fail(std::string(g.elem) + " without id");
      long long k = id.as_llong();
      // Ids count from 1, so id 1 fills index 0. Ids outside the array are passed over, and places
      // without an element keep 0.
      if (k < 1 || k > static_cast<long long>(len)) continue;
      pugi::xml_attribute value = e.attribute("value");
      if (!value) return fail(std::string(g.elem) + " without value");
      if (g.d) {
        std::string t = value.value();
        (*g.d)[k - 1] = (t == "NAN" || t == "NaN" || t == "nan") ? std::nan("") : value.as_double();
      } else {
        (*g.n)[k - 1] = static_cast<int32_t>(signExtend(static_cast<uint64_t>(value.as_llong()), g.bits));
      }
    }
  }
  // The three rotary origin modes are never taken from a file.
  for (const char* n : {"AAxisOriginMode", "BAxisOriginMode", "CAxisOriginMode"}) {
    // Must come after the infos are read, or the file's value would win over the 0.
    int i = s.indexOf(n);
    if (i >= 0) s.values[i] = 0;
  }
  // Only reached when everything was accepted; each failure above leaves out untouched.
  out = s;
  return true;
}

}  // namespace bemu
