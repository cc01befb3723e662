// The kinematics model box: each entry is "short form|name" and is drawn as the short form in bold and the name at a
// fixed distance after it, in the list and in the closed box alike.
#pragma once

#include <QComboBox>
#include <QString>

class TKinematicsModelCombo final : public QComboBox {
  Q_OBJECT
 public:
  explicit TKinematicsModelCombo(QWidget* Parent = nullptr);

  // Short form and name of an entry text (trimmed); without "|" the whole text is the short form.
  static void SplitEntry(const QString& Text, QString& ShortForm, QString& Name);
  // Draws an entry text into Rect: the short form bold from the left edge + 2, the name from the left edge + 47.
  static void DrawEntry(QPainter& Painter, const QRect& Rect, const QString& Text, const QFont& Font);

 protected:
  void paintEvent(QPaintEvent* Event) override;
};
