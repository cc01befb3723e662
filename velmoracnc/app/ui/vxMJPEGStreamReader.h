// Reads an MJPEG stream over HTTP (a multipart answer of JPEG pictures, as IP cameras send it) and hands on each
// picture. The pictures are cut at their start and end markers, so the part headers and boundaries of the cameras
// (which differ) do not matter. Qt's media player cannot take this stream: without a frame rate in it, its FFmpeg
// back end stops the process. Main thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class TMJPEGStreamReader : public QObject {
  Q_OBJECT
 public:
  // The most a picture may take before the stream is taken as broken and the buffer emptied.
  static constexpr qsizetype kMaxPictureBytes = 16 * 1024 * 1024;

  explicit TMJPEGStreamReader(QObject* Parent = nullptr);
  ~TMJPEGStreamReader() override;
  // Starts reading (the user and password of the address go into a basic login); a running stream stops first.
  void Start(const QUrl& Address);
  void Stop();
  bool Running() const { return FReply != nullptr; }

  std::function<void(const QImage&)> OnFrame;
  // The stream ended or failed (the reason for the log, without the address).
  std::function<void(const QString&)> OnError;

 private:
  void ReadPictures();
  QNetworkAccessManager FNetwork;
  QPointer<QNetworkReply> FReply;
  QByteArray FBuffer;
};
