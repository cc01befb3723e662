// Texts of the scene drawn by the font system: a text in a bitmap font of the scene becomes a picture (painted by
// QPainter) that the renderer shows as a texture. Font families named after Windows fonts ("Tahoma", "MS Sans
// Serif", "Arial", ...) are drawn with DejaVu Sans, which every installation of the program has.
#pragma once

#include "vxGLHUDObjects.h"

#include <QFont>
#include <QImage>
#include <QString>

// The font of this system that draws a scene font.
QFont SceneFontToQFont(const TGLBitmapFont& Font);
// The text painted in the font's colour on a transparent picture just large enough for it (at least 1 x 1).
QImage PaintSceneText(const TGLBitmapFont& Font, const QString& Text);
// Lets TGLBitmapFont::TextWidth measure with the font system (once a GUI application exists).
void InstallSceneTextMeasurer();
