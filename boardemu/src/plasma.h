// The board's plasma torch and torch-height control (THC): the torch switched on by INTFMON.PlasmaTorch or by a
// program's spindle-on with a plasma tool, the THC phases on machine time (probing, to piercing height, torch
// activation until the arc is OK, piercing, to working height, enabling, cutting), the arc voltage with seeded noise,
// the pierce counter, the reasons for the THC being off, the torch inputs and the anti-collision alarm; and the words
// of monitor blocks A and C that report them.
//
// The probing and the height moves take a fixed machine time and leave Z where it is: the emulator does not move the
// torch on its own.
#pragma once

#include "control.h"
#include "executor.h"

#include <cstdint>
#include <optional>
#include <random>

namespace bemu {

class Board;

// Phases of THCPhaseOperation (monitor block C word 2, bits 16-31).
enum PlasmaPhase : int {
  kPhaseCutting = 0,
  kPhaseProbing = 1,
  kPhaseToPiercingHeight = 7,
  kPhaseTorchActivation = 9,
  kPhasePiercing = 14,
  kPhaseToWorkingHeight = 16,
  kPhaseEnabling = 18,
  kPhaseLast = 49,
};

// Why the THC does not drive Z (THCControlDisabledStateReason).
enum ThcOffReason : int {
  kThcOn = 0,
  kThcManuallyOff = 1,
  kThcVoltageAcquisition = 2,
  kThcOffByGCode = 3,
  kThcLowVelocity = 4,
};

// The plasma tool's type in the tool table.
constexpr int kPlasmaToolType = 6;

class PlasmaModel {
 public:
  explicit PlasmaModel(Board& board);
  void sample(int64_t machineMs);
  // The phases run on machine samples.
  bool busy() const;
  // A program's spindle-on: true when it switches the plasma torch on instead (a plasma tool, PTorchEnabled); the
  // program then waits until the torch cuts or goes off.
  bool takesSpindle() const;
  Executor::Wait torchOnByProgram();
  void torchOffByProgram();
  // THC_ON and THC_OFF of a program.
  void thcByProgram(bool on) { thcOffByGCode_ = !on; }
  // An alarm or a job end: the torch of the program goes off.
  void halt();

  bool torchOn() const;
  bool thcControlling() const;
  // Monitor block C word `word` (1..10; 7 and 8 are the trims, kept by the machine functions).
  uint32_t blockCWord(int word) const;
  // {"cmd":"plasma"}: the model and the values shown directly.
  json control(const ControlArgs& a);

 private:
  struct Model {
    int32_t voltage = 1200;         // THCVoltageProgrammed, tenths of a volt
    int32_t piercingDelay = 500;    // ms
    int32_t piercingHeight = 3000;  // thousandths
    int32_t workingHeight = 1500;   // thousandths
    int32_t noise = 15;             // +- tenths of a volt on the actual voltage
    int32_t arcOkDelayMs = 100;     // the arc is OK this long after the torch is activated
    bool arcOk = false, antiCollision = false, up = false, down = false;  // inputs of the model
    json toJson() const;
  };
  // Values set directly for display tests; they hide what the model computes.
  struct Display {
    std::optional<int32_t> reference, actual, phase, reason, mode;
    std::optional<bool> thc, torch;
  };

  void startSequence();
  void stepSequence();
  // The torch is on and its sequence has begun (an operator's switch-on is seen at the next sample).
  bool lit() const { return wasOn_ && torchOn(); }
  bool arcOkInput() const;
  bool antiCollisionInput() const;
  int phase() const;
  int reason() const;
  int32_t reference() const;
  int32_t actualVoltage() const;

  Board& b_;
  Model model_;
  Display display_;
  std::mt19937 noise_;
  int64_t nowMs_ = 0;
  bool programTorch_ = false, wasOn_ = false, thcOffByGCode_ = false, collisionSeen_ = false;
  int phase_ = kPhaseCutting;
  bool sequence_ = false;     // the phases before cutting run
  int64_t groupStartMs_ = 0;  // machine time the current group of phases began
  int64_t arcOkAtMs_ = -1;    // machine time the model's arc comes on
  int32_t noiseValue_ = 0;
  uint32_t pierceCounter_ = 0;
};

}  // namespace bemu
