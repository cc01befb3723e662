// The oscilloscope's copy of a simulation, made for drawing up to 9 million samples x 16 channels: per channel the
// minimum and maximum of every run of 64 samples (and of runs 16, 256 and 4096 times longer), and the level of the
// line channel for every sample. A plot line is drawn from an envelope: one minimum and one maximum per pixel column
// of the visible range, taken from the longest runs that fit and, at the columns' ends and when few samples are
// visible, from the samples themselves, read again from the store. The copy is Qt Core only, so the benchmark and the
// tests use it without a display.
#pragma once

#include "vxSimulatorPlotTypes.h"

#include <QList>
#include <QPointF>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class TSimulatorPlotData {
 public:
  // Copies up to Count samples from First into Out; answers how many it copied.
  using TReader = std::function<int64_t(int64_t First, int64_t Count, TCNCSimulatorAxesInfo* Out)>;
  using TEnvelopes = std::array<QList<QPointF>, kSimulatorChannelCount>;

  // Samples per run of the finest summary, and the growth from one summary to the next.
  static constexpr int64_t kRunSamples = 64;
  static constexpr int64_t kLevelGrowth = 16;
  static constexpr int kLevels = 4;
  // Samples read from the store at a time.
  static constexpr int64_t kReadChunk = 4096;

  // Reads Count samples through Reader; false (and an empty copy) when the store answers fewer or memory runs out.
  bool Load(int64_t Count, uint32_t SampleTime, TReader Reader);
  void Clear();

  int64_t Count() const { return FCount; }
  uint32_t SampleTime() const { return FSampleTime; }
  // The time of the last sample (0 without samples).
  double LastTime() const { return FCount > 0 ? double(FCount - 1) * FSampleTime : 0.0; }
  // The line channel's level at a sample: 0 before the first sample, toggled at every change of line.
  bool LineLevel(int64_t Index) const;
  // A channel's value of one sample (the line channel's level for channel 15).
  double ChannelValue(int Channel, const TCNCSimulatorAxesInfo& Sample, int64_t Index) const;
  // The smallest and largest value of a channel over every sample (0, 0 without samples).
  double Minimum(int Channel) const;
  double Maximum(int Channel) const;

  // The lines of every channel over the times XMin..XMax for Columns pixel columns: the samples themselves (with one
  // more on either side) while there are at most two per column, else one minimum and one maximum per column.
  void Envelopes(double XMin, double XMax, int Columns, TEnvelopes& Out) const;

 private:
  struct TRange {
    int32_t Min;
    int32_t Max;
  };
  using TRanges = std::array<TRange, kSimulatorChannelCount>;

  int32_t RawValue(int Channel, const TCNCSimulatorAxesInfo& Sample, int64_t Index) const;
  static int64_t RunLength(int Level);
  // Widens Acc by the values of samples [First, Last) at the given summary level (-1: the samples themselves).
  void Query(int Level, int64_t First, int64_t Last, TRanges& Acc) const;
  void QuerySamples(int64_t First, int64_t Last, TRanges& Acc) const;

  int64_t FCount = 0;
  uint32_t FSampleTime = 4;
  TReader FReader;
  std::vector<bool> FLineLevels;
  // Per level: the ranges of its runs, one TRanges per run.
  std::array<std::vector<TRanges>, kLevels> FLevels;
  TRanges FTotal{};
};
