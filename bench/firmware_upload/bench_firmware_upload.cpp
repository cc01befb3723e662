// Bytes per second of an operating-system image sent to the board emulator through the board link's file transfer
// (packets of 200 bytes, each acknowledged by the board), compared with the bound the protocol sets: one packet of
// 200 bytes per round trip. The round trip is measured in the same run as the time of one "TC" exchange through the
// same link. The counter "ratio" is upload bytes per second / (200 bytes / round trip); 1.0 means the upload runs as
// fast as the packet protocol allows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "BenchEmulator.h"
#include "vxTargetKyron.h"

namespace {

constexpr int kImageBytes = 64 * 1024;
constexpr int kRoundTrips = 500;

struct UploadFixture {
  EmulatorProcess Emu;
  QTemporaryDir Dir;
  std::unique_ptr<TTargetKyron> Target;
  QString Payload;
  QString Error;

  bool Start() {
    if (!StartBenchEmulator(Emu, Error, {"--reboot-ms=100"})) return Fail(Error);
    Target = std::make_unique<TTargetKyron>();
    if (!Emu.ConnectTarget(*Target, Dir.path(), false, Error)) return Fail("cannot connect to the emulator: " + Error);
    // Images are taken by the bootloader: reset the board into it, as the firmware download does.
    if (Target->KyronPC().Reset() != 0) return Fail("the board does not come back from its reset");
    // An operating-system image as the firmware download frames it: "MF21", the length, the image.
    QByteArray data("MF21");
    data.append(char((kImageBytes >> 24) & 0xFF));
    data.append(char((kImageBytes >> 16) & 0xFF));
    data.append(char((kImageBytes >> 8) & 0xFF));
    data.append(char(kImageBytes & 0xFF));
    for (int i = 0; i < kImageBytes; ++i) data.append(char((i * 7 + 3) & 0xFF));
    Payload = Dir.filePath("image.rsf");
    QFile f(Payload);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) return Fail("cannot write the image");
    return true;
  }
  bool Fail(const QString& e) {
    Error = e;
    return false;
  }
};

UploadFixture* gUpload = nullptr;

// Seconds per "TC" round trip through the board link.
double RoundTripSeconds(TTCPBin01& device) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kRoundTrips; ++i) {
    if (device.SendString("TC", "") != 0) return 0;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kRoundTrips;
}

void BM_FirmwareUpload(benchmark::State& state) {
  if (gUpload == nullptr) {
    state.SkipWithError("the board emulator is not available");
    return;
  }
  TTCPBin01& device = gUpload->Target->KyronPC().Device();
  const double rtt = RoundTripSeconds(device);
  if (rtt <= 0) {
    state.SkipWithError("round trip failed");
    return;
  }
  const int64_t bytes = QFile(gUpload->Payload).size();
  double uploadSeconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (const uint8_t rc = device.SendFile(gUpload->Payload); rc != 0) {
      fprintf(stderr, "upload failed: %d %s / %s\n", rc, device.ErrorMessage().c_str(), device.TargetAnswer().c_str());
      state.SkipWithError("upload failed");
      return;
    }
    uploadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  const double uploadRate = static_cast<double>(state.iterations() * bytes) / uploadSeconds;
  const double bound = 200.0 / rtt;
  state.counters["upload_Bps"] = uploadRate;
  state.counters["bound_Bps"] = bound;
  state.counters["round_trip_us"] = rtt * 1e6;
  state.counters["ratio"] = uploadRate / bound;
}
BENCHMARK(BM_FirmwareUpload)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  UploadFixture fixture;
  if (fixture.Start()) {
    gUpload = &fixture;
  } else {
    fprintf(stderr, "firmware upload benchmark: %s\n", fixture.Error.toUtf8().constData());
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
