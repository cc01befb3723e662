// Pictures of the windowed tests and screenshot programs, for a person to look at: the whole screen of the display
// server (run under Xvfb with the xcb platform, so that windows of their own and pop-ups are on it) or one widget.
// Each save prints one line with the file and the picture's size, so that a run shows what it left behind.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>

// Saves Shot to Path (its folder made first) and prints the line; Note, when given, ends it. True when saved.
inline bool SavePicture(const QPixmap& Shot, const QString& Path, const QString& Note = {}) {
  QDir().mkpath(QFileInfo(Path).absolutePath());
  const bool saved = !Shot.isNull() && Shot.save(Path);
  std::printf("%s %s (%dx%d)%s%s\n", saved ? "saved" : "could not save", qPrintable(Path), Shot.width(), Shot.height(),
              Note.isEmpty() ? "" : "; ", qPrintable(Note));
  std::fflush(stdout);
  return saved;
}

// The whole screen.
inline bool SaveScreenPicture(const QString& Path, const QString& Note = {}) {
  QScreen* screen = QGuiApplication::primaryScreen();
  return SavePicture(screen ? screen->grabWindow(0) : QPixmap(), Path, Note);
}

// One widget as it draws itself (its pending events served first), Scale times its size.
inline bool SaveWidgetPicture(QWidget& Widget, const QString& Path, int Scale = 1) {
  QApplication::processEvents();
  QPixmap shot = Widget.grab();
  if (Scale > 1) shot = shot.scaled(shot.size() * Scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return SavePicture(shot, Path);
}

// The end of a screenshot program: after DelayMs of its event loop (time for the windows to draw) the whole screen
// goes to Path and the application exits, with 0 when the picture was saved. Note is asked for at that moment.
inline void SaveScreenPictureAndExit(int DelayMs, const QString& Path, std::function<QString()> Note = {}) {
  QTimer::singleShot(DelayMs, [Path, Note = std::move(Note)]() {
    QCoreApplication::exit(SaveScreenPicture(Path, Note ? Note() : QString()) ? 0 : 1);
  });
}
