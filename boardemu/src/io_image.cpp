/*
 * Keeps the physical levels of inputs and outputs apart from the effective states shown in the
 * symbols. The setters store a physical level, and publish works out the state symbols from these
 * levels and the forcing symbols. Input changes and forcing writes go through changed, which also
 * informs the request logic. A state symbol is therefore a derived value: one set directly is lost
 * at the next publish unless adoptStateArray takes it over first.
 */
#include "io_image.h"

#include "board.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace bemu {

namespace {

constexpr const char* kDigitalInputs = "I_O.DigitalInputsState";
constexpr const char* kDigitalInputsForced = "I_O.DigitalInputsForcedState";
constexpr const char* kDigitalOutputs = "I_O.DigitalOutputsState";
constexpr const char* kDigitalOutputsForced = "I_O.DigitalOutputsForcedState";
constexpr const char* kAnalogInputs = "I_O.AnalogInputsValue";
constexpr const char* kAnalogInputsForced = "I_O.AnalogInputsForced";
constexpr const char* kAnalogInputsForcedValue = "I_O.AnalogInputsForcedValue";

// The jog controller's connector by board type: the digital input of each image bit (1..11), 0
// where the board type wires none. CPU 85 carries them on 33..43 in bit order; CPU 82 on 23..31
// without the B and C axis selectors (bits 8 and 11).
struct JogControllerInputs {
  int cpu;
  std::array<int, kJogControllerBits + 1> input;
};
// The ids are hexadecimal: 0x52 is CPU 82 and 0x55 is CPU 85. Entry 0 of each row is unused, so
// bit k indexes the row directly.
constexpr JogControllerInputs kJogControllerInputs[] = {
    {0x52, {0, 23, 24, 25, 26, 27, 28, 29, 0, 30, 31, 0}},
    {0x55, {0, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43}},
};

// The forcing arrays as the retentive memory keeps them, by key.
struct ForcingArray {
  const char* key;
  const char* symbol;
  int count;
};
// The keys are part of the saved state. After a key is renamed, restoreForcing skips the array
// saved under the old one.
constexpr ForcingArray kForcingArrays[] = {{"digital_inputs", kDigitalInputsForced, kDigitalIo},
                                           {"digital_outputs", kDigitalOutputsForced, kDigitalIo},
                                           {"analog_inputs", kAnalogInputsForced, kAnalogIo},
                                           {"analog_values", kAnalogInputsForcedValue, kAnalogIo}};

}  // namespace

json IoImage::forcingState() const {
  const auto& c = b_.core;
  json out = json::object();
  for (const ForcingArray& f : kForcingArrays) {
    const int id = c.need(f.symbol);
    std::vector<double> values;
    // Symbol elements count from 1, while the saved list starts at 0; restoreForcing adds the 1
    // back.
    for (int n = 1; n <= f.count; ++n) values.push_back(c.syms.get(id, n));
    out[f.key] = values;
  }
  return out;
}

void IoImage::restoreForcing(const json& state) {
  auto& c = b_.core;
  std::vector<std::pair<int, std::vector<double>>> arrays;
  for (const ForcingArray& f : kForcingArrays) {
    // An array without an entry keeps its present forcing, but one of the wrong length throws
    // before any symbol is changed.
    if (!state.contains(f.key)) continue;
    auto values = state.at(f.key).get<std::vector<double>>();
    if (static_cast<int>(values.size()) != f.count) throw std::runtime_error(std::string("forcing ") + f.key);
    arrays.emplace_back(c.need(f.symbol), std::move(values));
  }
  // All or nothing: the arrays are set once every one has been read.
  for (const auto& [id, values] : arrays)
    for (size_t i = 0; i < values.size(); ++i) c.syms.set(id, values[i], static_cast<int>(i) + 1);
}

// 0 means that no digital input carries the bit: k is out of range, the board type does not wire
// it or the CPU is not in the table.
int IoImage::jogControllerInput(int cpuId, int k) {
  if (k < 1 || k > kJogControllerBits) return 0;
  for (const auto& j : kJogControllerInputs)
    if (j.cpu == cpuId) return j.input[static_cast<size_t>(k)];
  return 0;
}

void IoImage::registerWrites() {
  auto& c = b_.core;
  for (const char* forcing :
       {kDigitalInputsForced, kDigitalOutputsForced, kAnalogInputsForced, kAnalogInputsForcedValue})
    b_.writes.on(c.need(forcing), [this](const SymbolWrite& w) {
      changed(w.nowMs);
      b_.retentive.save();  // forcing lives on the board until it is written back to 0
    });
  // Brings the state symbols in line with the stored levels and forcing before the first write
  // arrives.
  publish();
}

void IoImage::setDigitalInput(int n, bool level, int64_t nowMs) {
  // Numbers outside the range are ignored. Element 0 of the array is unused, so n is the index.
  if (n < 1 || n > kDigitalIo) return;
  inputs_[static_cast<size_t>(n)] = level ? 1 : 0;
  changed(nowMs);
}

void IoImage::setAnalogInput(int n, double value, int64_t nowMs) {
  if (n < 1 || n > kAnalogIo) return;
  analog_[static_cast<size_t>(n)] = value;
  changed(nowMs);
}

void IoImage::setJogControllerInput(int k, bool level, int64_t nowMs) {
  if (k < 1 || k > kJogControllerBits) return;
  // On CPU 82, bit 9 goes to digital input 30 and is published, while bit 8 has no input and is
  // kept in jogLines_, where jogControllerImage finds it.
  if (const int n = jogControllerInput(b_.core.ident.cpuId, k)) {
    setDigitalInput(n, level, nowMs);
    return;
  }
  jogLines_[static_cast<size_t>(k)] = level;
}

void IoImage::setOutput(int n, bool level) {
  if (n < 1 || n > kDigitalIo) return;
  outputs_[static_cast<size_t>(n)] = level ? 1 : 0;
  // An output change is only published; the request logic is informed of input changes alone.
  publish();
}

// Call it after the symbol has been set, since the levels are read back from there. For a forced
// element publish shows the forced level again, and the adopted one appears when the forcing ends.
void IoImage::adoptStateArray(int id) {
  auto& c = b_.core;
  if (id == c.need(kDigitalInputs)) {
    for (int n = 1; n <= kDigitalIo; ++n) inputs_[static_cast<size_t>(n)] = c.syms.get(id, n);
  } else if (id == c.need(kDigitalOutputs)) {
    for (int n = 1; n <= kDigitalIo; ++n) outputs_[static_cast<size_t>(n)] = c.syms.get(id, n);
  } else if (id == c.need(kAnalogInputs)) {
    for (int n = 1; n <= kAnalogIo; ++n) analog_[static_cast<size_t>(n)] = c.syms.get(id, n);
  }
  publish();  // a forcing array set from the control channel shows at once too
}

uint32_t IoImage::jogControllerImage() const {
  const auto& c = b_.core;
  const int inputs = c.need(kDigitalInputs);
  uint32_t image = 0;
  for (int k = 1; k <= kJogControllerBits; ++k) {
    const int n = jogControllerInput(c.ident.cpuId, k);
    // Wired bits are read from the state symbol, so a forced input counts here with its forced
    // level. Bit k lands at position k - 1: k = 3 sets 0x4.
    const bool on = n > 0 ? c.syms.get(inputs, n) != 0 : jogLines_[static_cast<size_t>(k)];
    if (on) image |= 1u << (k - 1);
  }
  return image;
}

void IoImage::publish() {
  auto& s = b_.core.syms;
  const auto& c = b_.core;
  auto digital = [&](const char* state, const char* forced, const std::array<double, kDigitalIo + 1>& physical) {
    const int stateId = c.need(state), forcedId = c.need(forced);
    for (int n = 1; n <= kDigitalIo; ++n) {
      const int64_t code = s.getInt(forcedId, n);
      // A code other than the two forcing codes lets the physical level through, which is stored
      // unchanged while forcing hides it.
      s.set(stateId, code == kForcedHigh ? 1 : code == kForcedLow ? 0 : physical[static_cast<size_t>(n)], n);
    }
  };
  digital(kDigitalInputs, kDigitalInputsForced, inputs_);
  digital(kDigitalOutputs, kDigitalOutputsForced, outputs_);
  const int value = c.need(kAnalogInputs), forced = c.need(kAnalogInputsForced),
            forcedValue = c.need(kAnalogInputsForcedValue);
  // Analog forcing takes two arrays: a non-zero flag selects the element of the forced values, and
  // 0 selects the physical value.
  for (int n = 1; n <= kAnalogIo; ++n)
    s.set(value, s.getInt(forced, n) != 0 ? s.get(forcedValue, n) : analog_[static_cast<size_t>(n)], n);
}

void IoImage::changed(int64_t nowMs) {
  // The symbols must be up to date before the request logic is called, or it would act on the old
  // levels.
  publish();
  // Mapped inputs act on the effective levels, forced ones included.
  b_.requests.inputsChanged(nowMs);
}

}  // namespace bemu
