// The board's input and output image: the physical levels (inputs from the control channel, outputs
// set by the board's functions) kept apart from the HMI's forcing, and the effective values that
// the I_O state arrays publish. A forced input reads its forced level everywhere on the board; a
// forced output reports its forced level. The jog controller's inputs sit on digital inputs fixed
// by the board type and show, with the hand-wheel count, in monitor block B.
#pragma once

#include "record.h"

#include <array>
#include <cstdint>

namespace bemu {

class Board;

constexpr int kDigitalIo = 128;
constexpr int kAnalogIo = 16;
constexpr int kJogControllerBits = 11;

// Forcing codes of the digital forcing arrays.
enum DigitalForcing { kNotForced = 0, kForcedLow = 1, kForcedHigh = 2 };

class IoImage {
 public:
  explicit IoImage(Board& board) : b_(board) {}
  void registerWrites();

  // Physical levels; each publishes the effective values and lets the mapped inputs act.
  void setDigitalInput(int n, bool level, int64_t nowMs);
  void setAnalogInput(int n, double value, int64_t nowMs);
  // Jog-controller input k (1..11, the bit of JogControllerInputsImage counted from 1): the digital
  // input that carries it on this board type, or a line of its own where the board has none.
  void setJogControllerInput(int k, bool level, int64_t nowMs);
  void setHandwheelEncoder(int32_t count) { encoder_ = count; }
  // An output level set by the board's functions (1..128).
  void setOutput(int n, bool level);
  // An I/O array was written from the control channel: the values of a state array become the
  // physical ones; the effective values are published again.
  void adoptStateArray(int id);

  // The forcing arrays for the retentive memory, and back (before the image is first published); a
  // value of the wrong shape throws json::exception or std::runtime_error.
  json forcingState() const;
  void restoreForcing(const json& state);

  uint32_t jogControllerImage() const;
  int32_t handwheelEncoder() const { return encoder_; }
  // The digital input that carries jog-controller bit k on a board type, 0 when there is none.
  static int jogControllerInput(int cpuId, int k);

 private:
  void publish();
  void changed(int64_t nowMs);

  Board& b_;
  // Digital levels as bytes: 0 off, any other value on (a value set from the control channel stays as given).
  std::array<double, kDigitalIo + 1> inputs_{};
  std::array<double, kDigitalIo + 1> outputs_{};
  std::array<double, kAnalogIo + 1> analog_{};
  std::array<bool, kJogControllerBits + 1> jogLines_{};  // bits without a digital input
  int32_t encoder_ = 0;
};

}  // namespace bemu
