// An IP camera on loopback for the camera view's tests and pictures: answers every request with an endless multipart
// stream of 320 x 240 JPEG pictures of one colour (a yellow line near the top and the bottom), 25 per second, and keeps
// the request it got.
#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// An IP camera: answers every request with an endless multipart stream of 320 x 240 JPEG pictures.
class TLoopbackMJPEGCamera : public QObject {
 public:
  explicit TLoopbackMJPEGCamera(const QColor& Colour) {
    FServer.listen(QHostAddress::LocalHost, 0);
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Colour);
    // A frame inside the picture, so that its edges show on screen.
    for (int x = 0; x < 320; ++x)
      for (int y : {8, 231}) picture.setPixelColor(x, y, Qt::yellow);
    QBuffer buffer(&FJpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 95);
    connect(&FServer, &QTcpServer::newConnection, this, [this] {
      QTcpSocket* s = FServer.nextPendingConnection();
      connect(s, &QTcpSocket::readyRead, s, [this, s] {
        Request += s->readAll();
        if (!Request.contains("\r\n\r\n") || s->property("answered").toBool()) return;
        s->setProperty("answered", true);
        s->write("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n\r\n");
        auto* timer = new QTimer(s);
        connect(timer, &QTimer::timeout, s, [this, s] {
          s->write("--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(FJpeg.size()) +
                   "\r\n\r\n" + FJpeg + "\r\n");
        });
        timer->start(40);
      });
    });
  }
  quint16 Port() const { return FServer.serverPort(); }
  QByteArray Request;

 private:
  QTcpServer FServer;
  QByteArray FJpeg;
};
