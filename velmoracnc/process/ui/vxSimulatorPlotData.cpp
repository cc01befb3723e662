/*
 * Reduces a long recording of simulator samples to what a chart of limited width can show. Load
 * reads the samples once in chunks and stores, for runs of growing length, the minimum and maximum
 * of each channel, together with the line channel's toggling level. Envelopes then either reads
 * the few visible samples again through the kept reader or asks Query for one minimum and maximum
 * per column. Query takes whole runs from the stored levels and goes down to shorter runs or
 * single samples only at the edges.
 */
#include "vxSimulatorPlotData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// The start values of an empty range: any sample replaces both, and a minimum still above its
// maximum means that no sample was seen.
constexpr int32_t kNoMin = std::numeric_limits<int32_t>::max();
constexpr int32_t kNoMax = std::numeric_limits<int32_t>::min();

}  // namespace

int64_t TSimulatorPlotData::RunLength(int Level) {
  int64_t n = kRunSamples;
  for (int i = 0; i < Level; ++i) n *= kLevelGrowth;
  return n;
}

void TSimulatorPlotData::Clear() {
  FCount = 0;
  FReader = {};
  FLineLevels.clear();
  // clear alone would keep the capacity, and these buffers grow with the length of the recording.
  FLineLevels.shrink_to_fit();
  for (auto& level : FLevels) {
    level.clear();
    level.shrink_to_fit();
  }
  FTotal = {};
}

int32_t TSimulatorPlotData::RawValue(int Channel, const TCNCSimulatorAxesInfo& Sample, int64_t Index) const {
  if (Channel == kSimulatorLineChannel) return LineLevel(Index) ? 1 : 0;
  return Sample.*(kSimulatorChannels[size_t(Channel)].Field);
}

double TSimulatorPlotData::ChannelValue(int Channel, const TCNCSimulatorAxesInfo& Sample, int64_t Index) const {
  return double(RawValue(Channel, Sample, Index)) / kSimulatorChannels[size_t(Channel)].Divisor;
}

bool TSimulatorPlotData::LineLevel(int64_t Index) const {
  // FCount is 0 until Load has finished, so during loading this reads false for every index.
  return Index >= 0 && Index < FCount && FLineLevels[size_t(Index)];
}

double TSimulatorPlotData::Minimum(int Channel) const {
  return FCount > 0 ? double(FTotal[size_t(Channel)].Min) / kSimulatorChannels[size_t(Channel)].Divisor : 0.0;
}

double TSimulatorPlotData::Maximum(int Channel) const {
  return FCount > 0 ? double(FTotal[size_t(Channel)].Max) / kSimulatorChannels[size_t(Channel)].Divisor : 0.0;
}

bool TSimulatorPlotData::Load(int64_t Count, uint32_t SampleTime, TReader Reader) {
  Clear();
  // Zero samples count as a successful load of nothing; a negative count or a missing reader is a
  // failure. Either way the old data are already gone.
  if (Count <= 0 || !Reader) return Count == 0;
  // Envelopes divides by the sample time, so 0 is replaced by 1.
  FSampleTime = SampleTime == 0 ? 1 : SampleTime;
  try {
    FLineLevels.resize(size_t(Count));
    auto& runs = FLevels[0];
    runs.resize(size_t((Count + kRunSamples - 1) / kRunSamples));
    std::vector<TCNCSimulatorAxesInfo> chunk(static_cast<size_t>(kReadChunk));
    bool level = false;
    int32_t previousLine = 0;
    TRanges run{};
    for (int64_t first = 0; first < Count; first += kReadChunk) {
      const int64_t wanted = std::min(kReadChunk, Count - first);
      // A short read fails the whole load, since the runs would otherwise cover samples that were
      // not read.
      if (Reader(first, wanted, chunk.data()) != wanted) {
        Clear();
        return false;
      }
      for (int64_t k = 0; k < wanted; ++k) {
        const int64_t i = first + k;
        const TCNCSimulatorAxesInfo& s = chunk[size_t(k)];
        // The level starts at 0 and toggles at every sample whose line differs from the previous sample's, so the
        // first sample already reads 1.
        if (i == 0 || s.Line != previousLine) level = !level;
        previousLine = s.Line;
        FLineLevels[size_t(i)] = level;
        // The open run is kept across chunks, so a chunk border may fall inside it. It is stored
        // at its last sample, or at the end of the data when the final run is short.
        if (i % kRunSamples == 0) run.fill({kNoMin, kNoMax});
        for (int c = 0; c < kSimulatorChannelCount; ++c) {
          // The level is taken from the local variable because RawValue would go through
          // LineLevel, which does not yet answer.
          const int32_t v = c == kSimulatorLineChannel ? int32_t(level) : s.*(kSimulatorChannels[size_t(c)].Field);
          TRange& r = run[size_t(c)];
          r.Min = std::min(r.Min, v);
          r.Max = std::max(r.Max, v);
        }
        if (i % kRunSamples == kRunSamples - 1 || i == Count - 1) runs[size_t(i / kRunSamples)] = run;
      }
    }
    // The longer runs from the shorter ones.
    for (int l = 1; l < kLevels; ++l) {
      const auto& lower = FLevels[size_t(l - 1)];
      auto& upper = FLevels[size_t(l)];
      // Rounded up, so a last group with fewer than kLevelGrowth lower runs still gets its own
      // run.
      upper.resize((lower.size() + size_t(kLevelGrowth) - 1) / size_t(kLevelGrowth));
      for (size_t u = 0; u < upper.size(); ++u) {
        TRanges r;
        r.fill({kNoMin, kNoMax});
        for (size_t j = u * size_t(kLevelGrowth); j < std::min(lower.size(), (u + 1) * size_t(kLevelGrowth)); ++j)
          for (int c = 0; c < kSimulatorChannelCount; ++c) {
            r[size_t(c)].Min = std::min(r[size_t(c)].Min, lower[j][size_t(c)].Min);
            r[size_t(c)].Max = std::max(r[size_t(c)].Max, lower[j][size_t(c)].Max);
          }
        upper[u] = r;
      }
    }
    FTotal.fill({kNoMin, kNoMax});
    for (const TRanges& r : FLevels[kLevels - 1])
      for (int c = 0; c < kSimulatorChannelCount; ++c) {
        FTotal[size_t(c)].Min = std::min(FTotal[size_t(c)].Min, r[size_t(c)].Min);
        FTotal[size_t(c)].Max = std::max(FTotal[size_t(c)].Max, r[size_t(c)].Max);
      }
  } catch (const std::bad_alloc&) {
    Clear();
    throw;
  }
  // Set last: until here every query sees an empty store, never a half-built one.
  FCount = Count;
  FReader = std::move(Reader);
  return true;
}

void TSimulatorPlotData::QuerySamples(int64_t First, int64_t Last, TRanges& Acc) const {
  constexpr int64_t kBuffer = kRunSamples;
  TCNCSimulatorAxesInfo buffer[kBuffer];
  for (int64_t first = First; first < Last; first += kBuffer) {
    const int64_t n = FReader(first, std::min(kBuffer, Last - first), buffer);
    for (int64_t k = 0; k < n; ++k)
      for (int c = 0; c < kSimulatorChannelCount; ++c) {
        const int32_t v = RawValue(c, buffer[k], first + k);
        Acc[size_t(c)].Min = std::min(Acc[size_t(c)].Min, v);
        Acc[size_t(c)].Max = std::max(Acc[size_t(c)].Max, v);
      }
    if (n <= 0) return;  // the store changed under the copy: what is left is not drawn
  }
}

// Widens Acc by the samples from First up to but not including Last. If a run had 64 samples, 50
// to 200 would give firstRun 1 and lastRun 3: runs 1 and 2 cover 64 to 192, and the ends 50 to 64
// and 192 to 200 go to the level below. Level -1 reads the samples themselves and ends the
// recursion.
void TSimulatorPlotData::Query(int Level, int64_t First, int64_t Last, TRanges& Acc) const {
  if (First >= Last) return;
  if (Level < 0) return QuerySamples(First, Last, Acc);
  const int64_t run = RunLength(Level);
  const int64_t firstRun = (First + run - 1) / run;
  const int64_t lastRun = Last / run;  // exclusive
  if (firstRun >= lastRun) return Query(Level - 1, First, Last, Acc);
  Query(Level - 1, First, firstRun * run, Acc);
  const auto& runs = FLevels[size_t(Level)];
  for (int64_t r = firstRun; r < lastRun; ++r)
    for (int c = 0; c < kSimulatorChannelCount; ++c) {
      Acc[size_t(c)].Min = std::min(Acc[size_t(c)].Min, runs[size_t(r)][size_t(c)].Min);
      Acc[size_t(c)].Max = std::max(Acc[size_t(c)].Max, runs[size_t(r)][size_t(c)].Max);
    }
  Query(Level - 1, lastRun * run, Last, Acc);
}

void TSimulatorPlotData::Envelopes(double XMin, double XMax, int Columns, TEnvelopes& Out) const {
  for (auto& line : Out) line.clear();
  if (FCount <= 0 || Columns <= 0 || !(XMax > XMin)) return;
  const double st = FSampleTime;
  const int64_t first = std::clamp<int64_t>(int64_t(std::floor(XMin / st)), 0, FCount - 1);
  const int64_t last = std::clamp<int64_t>(int64_t(std::ceil(XMax / st)), 0, FCount - 1);
  const int64_t n = last - first + 1;
  // Up to two samples per column, drawing them directly needs about as many points as the envelope
  // would and loses nothing.
  if (n <= 2 * int64_t(Columns)) {
    // Few samples: each one is drawn, with its neighbours outside the view so that the lines reach the edges.
    const int64_t from = std::max<int64_t>(first - 1, 0);
    const int64_t to = std::min<int64_t>(last + 1, FCount - 1);
    std::vector<TCNCSimulatorAxesInfo> samples(size_t(to - from + 1));
    const int64_t got = FReader(from, to - from + 1, samples.data());
    for (auto& line : Out) line.reserve(qsizetype(got));
    for (int64_t k = 0; k < got; ++k)
      for (int c = 0; c < kSimulatorChannelCount; ++c)
        Out[size_t(c)].append(QPointF(double(from + k) * st, ChannelValue(c, samples[size_t(k)], from + k)));
    return;
  }
  for (auto& line : Out) line.reserve(2 * Columns);
  int top = kLevels - 1;
  TRanges acc;
  for (int col = 0; col < Columns; ++col) {
    // The end of one column is computed just as the start of the next, so no sample is skipped or
    // counted twice: 10 samples in 4 columns are cut at 0, 2, 5, 7 and 10.
    const int64_t a = first + n * col / Columns;
    const int64_t b = first + n * (col + 1) / Columns;
    if (b <= a) continue;
    acc.fill({kNoMin, kNoMax});
    // Starts at the longest run that can fit into the column; longer ones would only be passed
    // over in Query.
    int level = top;
    while (level >= 0 && RunLength(level) > b - a) --level;
    Query(level, a, b, acc);
    // The middle of the column's samples: for a = 0 and b = 2 it is half a sample time.
    const double x = double(a + b - 1) * 0.5 * st;
    for (int c = 0; c < kSimulatorChannelCount; ++c) {
      // Still in its start state: the reader gave nothing for this column, so it gets no points.
      if (acc[size_t(c)].Min > acc[size_t(c)].Max) continue;
      const double d = kSimulatorChannels[size_t(c)].Divisor;
      // Both points share one x and draw as a vertical stroke, so a peak of a single sample stays
      // visible at any zoom.
      Out[size_t(c)].append(QPointF(x, acc[size_t(c)].Min / d));
      Out[size_t(c)].append(QPointF(x, acc[size_t(c)].Max / d));
    }
  }
}
