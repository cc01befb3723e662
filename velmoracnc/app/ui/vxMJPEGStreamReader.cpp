/*
 * Cuts JPEG pictures out of a running HTTP answer. Each arrival of data is appended to one buffer,
 * and a loop takes out complete pictures until only an unfinished one, or half a marker, is left.
 * Start stops the former reply first, so the buffer holds bytes of a single stream.
 */
#include "vxMJPEGStreamReader.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

const QByteArray kStartOfImage("\xFF\xD8", 2);
const QByteArray kEndOfImage("\xFF\xD9", 2);

}  // namespace

TMJPEGStreamReader::TMJPEGStreamReader(QObject* Parent) : QObject(Parent) {}

TMJPEGStreamReader::~TMJPEGStreamReader() { Stop(); }

void TMJPEGStreamReader::Start(const QUrl& Address) {
  Stop();
  QUrl url = Address;
  QNetworkRequest request;
  if (!url.userName().isEmpty()) {
    const QByteArray login = (url.userName() + QLatin1Char(':') + url.password()).toUtf8().toBase64();
    request.setRawHeader("Authorization", "Basic " + login);
    url.setUserInfo(QString());
  }
  request.setUrl(url);
  FReply = FNetwork.get(request);
  connect(FReply, &QNetworkReply::readyRead, this, &TMJPEGStreamReader::ReadPictures);
  connect(FReply, &QNetworkReply::finished, this, [this, reply = FReply.data()]() {
    const QString reason = reply->error() == QNetworkReply::NoError
                               ? QStringLiteral("stream ended")
                               : QStringLiteral("network error %1").arg(reply->error());
    reply->deleteLater();
    if (FReply == reply) FReply = nullptr;
    if (OnError) OnError(reason);
  });
}

void TMJPEGStreamReader::Stop() {
  if (QNetworkReply* reply = FReply.data()) {
    FReply = nullptr;
    // The handlers come off before abort(), which emits finished; otherwise a deliberate stop
    // would reach OnError as a failure.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
  FBuffer.clear();
}

void TMJPEGStreamReader::ReadPictures() {
  if (!FReply) return;
  FBuffer.append(FReply->readAll());
  for (;;) {
    const qsizetype start = FBuffer.indexOf(kStartOfImage);
    if (start < 0) {
      FBuffer = FBuffer.right(1);  // a marker may be cut in two
      return;
    }
    const qsizetype end = FBuffer.indexOf(kEndOfImage, start + kStartOfImage.size());
    if (end < 0) {
      if (FBuffer.size() - start > kMaxPictureBytes)
        FBuffer.clear();
      else if (start > 0)
        FBuffer.remove(0, start);
      return;
    }
    const QImage picture = QImage::fromData(FBuffer.mid(start, end + kEndOfImage.size() - start), "JPEG");
    // With start at 10 and end at 500, the picture is the 492 bytes from 10 to 501, and the first
    // 502 bytes go, so the next search begins right behind it.
    FBuffer.remove(0, end + kEndOfImage.size());
    if (!picture.isNull() && OnFrame) OnFrame(picture);
  }
}
