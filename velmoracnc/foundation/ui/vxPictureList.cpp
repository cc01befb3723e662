/*
 * Serves pictures from the program's resources as images, pixmaps, icons or SVG text.
 * LoadPictureList looks a name up in the manifest, which is parsed once, and builds a list of
 * items without drawing anything. Image draws or loads a picture on first request and keeps it in
 * FCache; Pixmap and Icon build on Image, so they also show what Replace has put there.
 */
#include "vxPictureList.h"

#include "vxFoundationUiLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSvgRenderer>

#include <map>

namespace {

constexpr const char* kResourceRoot = ":/vximages/";

// The manifest written by the picture generator: lists in table order, each with its items in order.
const std::map<QString, QJsonObject>& Manifest() {
  // Built on the first call and kept for the process; a second thread arriving meanwhile waits for
  // it. A failed read is kept too, as an empty map, so it is not tried again.
  static const std::map<QString, QJsonObject> lists = []() {
    std::map<QString, QJsonObject> out;
    QFile file(QString::fromLatin1(kResourceRoot) + QStringLiteral("manifest.json"));
    if (!file.open(QIODevice::ReadOnly)) {
      qCWarning(lcFoundationUi) << "picture manifest missing from the resources";
      return out;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
      qCWarning(lcFoundationUi) << "picture manifest unreadable:" << error.errorString();
      return out;
    }
    // When two entries carry the same name, the later one replaces the earlier.
    for (const QJsonValue& list : doc.object().value(QStringLiteral("lists")).toArray())
      out[list.toObject().value(QStringLiteral("name")).toString()] = list.toObject();
    return out;
  }();
  return lists;
}

QImage RenderSvg(const QString& Path, int32_t Width, int32_t Height) {
  QSvgRenderer renderer(Path);
  if (!renderer.isValid() || Width <= 0 || Height <= 0) return QImage();
  // QPainter works on the premultiplied format; the result is converted at the end because callers
  // expect plain ARGB32.
  QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  // The painter must let go of the image before it is converted.
  painter.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

// FCache takes its size from FItems, which is already filled because it is declared first. The two
// stay equally long, so one index check serves both.
TPictureList::TPictureList(QString Name, int32_t Width, int32_t Height, std::vector<TItem> Items)
    : FName(std::move(Name)), FWidth(Width), FHeight(Height), FItems(std::move(Items)), FCache(FItems.size()) {}

QString TPictureList::Key(int32_t Index) const {
  return Index >= 0 && Index < Count() ? FItems[static_cast<size_t>(Index)].Key : QString();
}

QStringList TPictureList::Keys() const {
  QStringList keys;
  for (const TItem& item : FItems) keys << item.Key;
  return keys;
}

// With duplicate keys the first item wins.
int32_t TPictureList::IndexOf(const QString& Key) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Key == Key) return static_cast<int32_t>(i);
  return -1;
}

QImage TPictureList::Image(int32_t Index) const {
  if (Index < 0 || Index >= Count()) return QImage();
  QImage& cached = FCache[static_cast<size_t>(Index)];
  // A null entry means "not drawn yet". A picture that failed stays null, so each later request
  // tries again and logs again.
  if (cached.isNull()) {
    const TItem& item = FItems[static_cast<size_t>(Index)];
    if (item.ResourcePath.endsWith(QLatin1String(".png"))) {
      // Loaded as drawn: the hit masks of the jog pads depend on exact pixel values.
      cached = QImage(item.ResourcePath).convertToFormat(QImage::Format_ARGB32);
    } else {
      // The size comes from the item itself, so a list declared 0 x 0 can still hold drawable
      // pictures.
      cached = RenderSvg(item.ResourcePath, item.Width, item.Height);
    }
    if (cached.isNull()) qCWarning(lcFoundationUi) << "picture cannot be drawn:" << item.ResourcePath;
  }
  return cached;
}

QPixmap TPictureList::Pixmap(int32_t Index) const {
  const QImage image = Image(Index);
  return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QIcon TPictureList::Icon(int32_t Index) const {
  const QPixmap pixmap = Pixmap(Index);
  return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

// Reads the resource file each time and bypasses FCache, so a picture exchanged by Replace still
// gives its original drawing here.
QString TPictureList::SvgText(int32_t Index) const {
  if (Index < 0 || Index >= Count()) return QString();
  const TItem& item = FItems[static_cast<size_t>(Index)];
  if (!item.ResourcePath.endsWith(QLatin1String(".svg"))) return QString();
  QFile file(item.ResourcePath);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool TPictureList::Replace(int32_t Index, const QImage& Picture) {
  if (Index < 0 || Index >= Count() || Picture.isNull()) return false;
  // Converted so that Image keeps its ARGB32 promise. The picture is not scaled: it keeps its own
  // size even where that differs from the item's.
  FCache[static_cast<size_t>(Index)] = Picture.convertToFormat(QImage::Format_ARGB32);
  return true;
}

// Each call builds a separate list with an empty cache, so a Replace in one does not show in
// another loaded by the same name.
TPictureList LoadPictureList(const QString& Name) {
  const auto& lists = Manifest();
  const auto found = lists.find(Name);
  if (found == lists.end()) {
    qCWarning(lcFoundationUi) << "no picture list" << Name << "in the resources";
    return TPictureList(Name, 0, 0, {});
  }
  const QJsonObject& list = found->second;
  std::vector<TPictureList::TItem> items;
  for (const QJsonValue& value : list.value(QStringLiteral("items")).toArray()) {
    const QJsonObject item = value.toObject();
    items.push_back({item.value(QStringLiteral("key")).toString(),
                     QString::fromLatin1(kResourceRoot) + item.value(QStringLiteral("file")).toString(),
                     item.value(QStringLiteral("width")).toInt(), item.value(QStringLiteral("height")).toInt()});
  }
  return TPictureList(Name, list.value(QStringLiteral("width")).toInt(), list.value(QStringLiteral("height")).toInt(),
                      std::move(items));
}
