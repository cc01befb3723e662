// The icons of the editor's line marks. Their SVG text comes from the program's icon repository once the main window
// installs it as the provider; until then from this library's own copies of the icons of the same names.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <functional>

// SVG text of a named icon, empty when the name is unknown.
using TSVGImageTextProvider = std::function<QString(const QString& Name)>;
void SetGCodeEditorSVGProvider(TSVGImageTextProvider Provider);
QString GCodeEditorSVGImageText(const QString& Name);

// The icon drawn into a square of Size pixels, proportionally, with every shape in Color. A null image when the
// text is empty or no valid SVG.
QImage RenderFixedColorIcon(const QString& SvgText, int Size, const QColor& Color);
