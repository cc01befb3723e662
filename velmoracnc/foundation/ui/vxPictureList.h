// One collection of the program's pictures as the image repositories hold it: an ordered list of pictures, each with
// a key (its name, or its number for lists used by index), found by index or by name. The pictures themselves are
// resources drawn from images.table at build time (SVG, and PNG where exact pixel values matter); a picture is
// rendered at its list's size the first time it is asked for and kept. A picture can be replaced for the run
// (customisation files); the list keeps its size.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TPictureList {
 public:
  struct TItem {
    QString Key;
    QString ResourcePath;  // ":/vximages/<list>/<file>"
    int32_t Width = 0;
    int32_t Height = 0;
  };

  TPictureList() = default;
  TPictureList(QString Name, int32_t Width, int32_t Height, std::vector<TItem> Items);

  const QString& Name() const { return FName; }
  // Size of the list's pictures (0 x 0 for a collection whose pictures have sizes of their own).
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  QString Key(int32_t Index) const;
  QStringList Keys() const;
  // Index of the picture with exactly this key (no case folding, a backslash is an ordinary character); -1 if none.
  int32_t IndexOf(const QString& Key) const;

  // The picture, ARGB32 at its own size; a null image outside the list or when it cannot be drawn.
  QImage Image(int32_t Index) const;
  QImage Image(const QString& Key) const { return Image(IndexOf(Key)); }
  QPixmap Pixmap(int32_t Index) const;
  QIcon Icon(int32_t Index) const;
  // The drawing's SVG text (an empty text for a PNG picture, outside the list, or when it cannot be read).
  QString SvgText(int32_t Index) const;

  // Replaces one picture for the rest of the run; false outside the list or for a null image.
  bool Replace(int32_t Index, const QImage& Picture);

 private:
  QString FName;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::vector<TItem> FItems;
  mutable std::vector<QImage> FCache;  // rendered or replaced pictures, by index
};

// The lists of the build's picture resources by name (read once from their manifest); an empty list for an unknown
// name.
TPictureList LoadPictureList(const QString& Name);
