/*
 * Turns the live board state into one JSON document and back. save() collects it from the core,
 * the I/O image and the UDP side; load() reads the same keys, so a key renamed in one must be
 * renamed in the other. Identity and settings are read into local copies and replace the live ones
 * only after every length has been checked. With no file to read, load() changes nothing.
 */
#include "retentive.h"

#include "board.h"

#include <filesystem>
#include <fstream>

namespace bemu {

namespace fs = std::filesystem;

namespace {
constexpr const char* kStateFile = "boardemu-state.json";
}

void Retentive::save() {
  auto& c = b_.core;
  if (c.opt.stateDir.empty()) return;
  json s;
  s["identity"] = c.ident.toJson();
  s["application_installed"] = c.appInstalled;
  s["application_crc"] = c.appCodeCrc;
  s["settings"]["items"] = c.live.values;
  s["settings"]["advanced"] = c.live.advanced;
  s["settings"]["aux"] = c.live.aux;
  s["settings"]["plc"] = c.live.plc;
  s["settings"]["rtcp"] = c.live.rtcp;
  s["settings"]["ps"] = c.live.ps;
  s["settings"]["ms"] = c.live.ms;
  s["forcing"] = b_.io.forcingState();
  s["network"] = b_.udp.networkState();
  std::error_code ec;
  fs::create_directories(c.opt.stateDir, ec);
  fs::path file = fs::path(c.opt.stateDir) / kStateFile;
  fs::path tmp = file;
  tmp += ".tmp";
  {
    // This scope closes the file before the rename. A write that fails returns before the rename,
    // so the earlier state file stays in place.
    std::ofstream out(tmp, std::ios::trunc);
    // Bytes that are not valid UTF-8 are replaced; the default handler would throw.
    out << s.dump(1, ' ', false, json::error_handler_t::replace) << "\n";
    if (!out) {
      c.rec.add("state", {{"event", "retentive memory not written"}, {"file", tmp.string()}});
      return;
    }
  }
  fs::rename(tmp, file, ec);
  if (ec) c.rec.add("state", {{"event", "retentive memory not written"}, {"error", ec.message()}});
}

void Retentive::load() {
  auto& c = b_.core;
  fs::path file = fs::path(c.opt.stateDir) / kStateFile;
  std::ifstream in(file);
  if (!in) return;
  try {
    json s = json::parse(in);
    Identity id = c.ident;
    std::string err;
    if (s.contains("identity") && !id.apply(s["identity"], &err)) throw std::runtime_error(err);
    BoardSettings st(&c.live.items());
    const json& js = s.at("settings");
    auto items = js.at("items").get<std::vector<int32_t>>();
    if (items.size() != st.values.size()) throw std::runtime_error("item count differs");
    st.values = items;
    st.advanced = js.at("advanced").get<std::vector<double>>();
    st.aux = js.at("aux").get<std::vector<int32_t>>();
    st.plc = js.at("plc").get<std::vector<double>>();
    st.rtcp = js.at("rtcp").get<std::vector<double>>();
    st.ps = js.at("ps").get<std::vector<int32_t>>();
    st.ms = js.at("ms").get<std::vector<int32_t>>();
    if (st.advanced.size() != SettingsArrays::kAdvanced || st.aux.size() != SettingsArrays::kAux ||
        st.plc.size() != SettingsArrays::kPlc || st.rtcp.size() != SettingsArrays::kRtcp ||
        st.ps.size() != SettingsArrays::kLinearization || st.ms.size() != SettingsArrays::kLinearization)
      throw std::runtime_error("array length differs");
    c.ident = id;
    c.live = st;
    // Unlike the settings, which throw when missing, these two fall back to installed and 0.
    c.appInstalled = s.value("application_installed", true);
    c.appCodeCrc = s.value("application_crc", 0u);
    if (!c.appInstalled) c.appRunning = false;
    if (s.contains("forcing")) b_.io.restoreForcing(s["forcing"]);
    if (s.contains("network")) b_.udp.restoreNetwork(s["network"]);
  } catch (const json::exception& e) {
    // json::exception does not derive from std::runtime_error, so it needs its own handler to
    // reach the caller as that type with the file name.
    throw std::runtime_error(file.string() + ": " + e.what());
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
}

}  // namespace bemu
