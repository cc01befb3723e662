// What the window tests share: a button found by its caption and a page shown by its tab title, as a user finds them.
#pragma once

#include <QPushButton>
#include <QString>
#include <QTabWidget>
#include <QWidget>

#include <gtest/gtest.h>

// The push button with this caption; a failure of the test and nullptr when there is none.
inline QPushButton* Button(QWidget& View, const QString& Caption) {
  for (QPushButton* b : View.findChildren<QPushButton*>())
    if (b->text() == Caption) return b;
  ADD_FAILURE() << "no button " << Caption.toStdString();
  return nullptr;
}

// Shows the page with this tab title; the page change refreshes at once.
inline void ShowPage(QWidget& View, const QString& Title) {
  auto* tabs = View.findChild<QTabWidget*>(QStringLiteral("TabControl"));
  if (!tabs) {
    ADD_FAILURE() << "no TabControl";
    return;
  }
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->tabText(i) == Title) tabs->setCurrentIndex(i);
}
