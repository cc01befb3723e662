/*
 * Loads a Lottie animation out of a zip archive and plays it to and fro in a widget. LoadFromFile
 * picks the JSON entry, ReadEntry unpacks it within the size cap, and LoadFromJSON parses it and
 * keeps the result only if it has an area and frames. TLottieWidget's timer moves the frame index
 * and asks for a repaint, and paintEvent renders that frame anew at the widget's current size.
 * Failures along the way leave the animation empty, which the other methods answer with zero or
 * empty values.
 */
#include "vxLottieAnimation.h"

#include <QFile>
#include <QPainter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <rlottie.h>
#include <zip.h>

#include <algorithm>
#include <string>

namespace {

using TZip = std::unique_ptr<zip_t, decltype(&zip_discard)>;

// The entry's bytes, or nothing when it is missing or larger than the cap.
QByteArray ReadEntry(zip_t* Zip, const QString& Name) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  const QByteArray name = Name.toUtf8();
  // The size is trusted only when libzip marks it as known, as the buffer below is allocated from
  // it.
  if (zip_stat(Zip, name.constData(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
      stat.size > zip_uint64_t(TLottieAnimation::MaxEntryBytes))
    return {};
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen(Zip, name.constData(), 0), &zip_fclose);
  if (!file) return {};
  QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
  // A short read counts as a failure, so the uninitialized rest of the buffer is never returned.
  if (zip_fread(file.get(), data.data(), stat.size) != zip_int64_t(stat.size)) return {};
  return data;
}

}  // namespace

TLottieAnimation::TLottieAnimation() = default;
TLottieAnimation::~TLottieAnimation() = default;

bool TLottieAnimation::LoadFromFile(const QString& FileName) {
  FAnimation.reset();
  int error = 0;
  // The archive is only read, so zip_discard closes it without writing anything back.
  TZip zip(zip_open(QFile::encodeName(FileName).constData(), ZIP_RDONLY, &error), &zip_discard);
  if (!zip) return false;
  QString entry;
  const QJsonDocument manifest = QJsonDocument::fromJson(ReadEntry(zip.get(), QStringLiteral("manifest.json")));
  const QJsonArray animations = manifest.object().value(QLatin1String("animations")).toArray();
  if (!animations.isEmpty()) {
    const QString id = animations.first().toObject().value(QLatin1String("id")).toString();
    // An id "intro" gives "animations/intro.json". An id with a slash is passed over, and the
    // search below picks an entry instead.
    if (!id.isEmpty() && !id.contains(QLatin1Char('/'))) entry = QStringLiteral("animations/%1.json").arg(id);
  }
  if (entry.isEmpty()) {
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count && entry.isEmpty(); ++i) {
      const QString name = QString::fromUtf8(zip_get_name(zip.get(), zip_uint64_t(i), 0));
      if (name.startsWith(QLatin1String("animations/")) && name.endsWith(QLatin1String(".json"))) entry = name;
    }
  }
  if (entry.isEmpty()) return false;
  // An entry that is missing or too large arrives as empty bytes, which LoadFromJSON refuses; no
  // other entry is tried.
  return LoadFromJSON(ReadEntry(zip.get(), entry));
}

bool TLottieAnimation::LoadFromJSON(const QByteArray& Json) {
  FAnimation.reset();
  if (Json.isEmpty()) return false;
  // No cache: each window loads its own file, and the key would keep the data for the whole run.
  FAnimation = rlottie::Animation::loadFromData(Json.toStdString(), std::string(), std::string(), false);
  // Render relies on this check: with at least one frame, its clamp range 0 to FrameCount() - 1 is
  // valid.
  if (FAnimation && (NaturalSize().isEmpty() || FAnimation->totalFrame() == 0)) FAnimation.reset();
  return FAnimation != nullptr;
}

QSize TLottieAnimation::NaturalSize() const {
  if (!FAnimation) return {};
  size_t w = 0, h = 0;
  FAnimation->size(w, h);
  return QSize(int(w), int(h));
}

int TLottieAnimation::FrameCount() const { return FAnimation ? int(FAnimation->totalFrame()) : 0; }

double TLottieAnimation::FrameRate() const { return FAnimation ? FAnimation->frameRate() : 0.0; }

QImage TLottieAnimation::Render(int Frame, const QSize& Size) const {
  if (!FAnimation || Size.isEmpty()) return {};
  QImage image(Size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // The surface draws straight into the image's pixels, so the image must outlive it; the row
  // length is given in bytes.
  rlottie::Surface surface(reinterpret_cast<uint32_t*>(image.bits()), size_t(Size.width()), size_t(Size.height()),
                           size_t(image.bytesPerLine()));
  FAnimation->renderSync(size_t(std::clamp(Frame, 0, FrameCount() - 1)), surface);
  return image;
}

TLottieWidget::TLottieWidget(QWidget* Parent) : QWidget(Parent) {
  connect(&FTimer, &QTimer::timeout, this, [this]() {
    const int last = FAnimation.FrameCount() - 1;
    if (last <= 0) return;
    // With 4 frames the index runs 1, 2, 3, 2, 1, 0, 1: the step turns at either end, so the end
    // frames are not shown twice in a row.
    FFrame += FStep;
    if (FFrame >= last || FFrame <= 0) FStep = -FStep;  // forwards, then backwards
    FFrame = std::clamp(FFrame, 0, last);
    update();
  });
}

bool TLottieWidget::Load(const QString& File) {
  FTimer.stop();
  if (!FAnimation.LoadFromFile(File)) return false;
  FFrame = 0;
  FStep = 1;
  const double rate = FAnimation.FrameRate() > 0 ? FAnimation.FrameRate() : 30.0;
  // 60 frames a second give 16 ms; 120 would give 8 and are held at 10 ms.
  FTimer.start(std::max(10, int(1000.0 / rate)));
  return true;
}

void TLottieWidget::paintEvent(QPaintEvent*) {
  if (!FAnimation.Loaded()) return;
  QPainter painter(this);
  painter.drawImage(rect(), FAnimation.Render(FFrame, size()));
}
