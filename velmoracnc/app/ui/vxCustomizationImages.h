// The pictures a machine builder may replace by PNG files in the machine's customize folder: the banner of the main
// window's top bar (327 x 44) and the toolbar pictures (32 x 32), each file naming one entry of the toolbar image
// list. A file is taken only at its exact size; a missing, unreadable or wrongly sized file leaves the built-in picture
// without a word.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <span>

class TPictureList;

// Size of the banner picture, the height of the top bar.
inline constexpr int32_t kCustomBannerWidth = 327;
inline constexpr int32_t kCustomBannerHeight = 44;
// Size of a toolbar picture.
inline constexpr int32_t kCustomToolBarImageSize = 32;

struct TCustomToolBarImage {
  const char* FileName;
  int32_t Index;  // entry of the toolbar image list it replaces
};

// Every customisation file of the toolbar pictures with the entry it replaces, in the order they are applied.
std::span<const TCustomToolBarImage> CustomToolBarImages();

// The customize folder's "banner.png" when it is exactly 327 x 44; a null image otherwise.
QImage LoadCustomBannerImage(const QString& CustomizePath);
// Replaces entry Index of List by the customize folder's FileName when that is a 32 x 32 PNG; false (and nothing
// changed) otherwise.
bool LoadCustomToolBarImage(const QString& CustomizePath, const QString& FileName, int32_t Index, TPictureList& List);
