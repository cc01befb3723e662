// Where the camera view finds its video: the stream address of an IP camera from its host, port, user, password,
// video format and maker. Camera makers are not discovered on the network here: each maker has a fixed pair of
// addresses (MJPEG over HTTP, H.264 over RTSP), and an unknown maker gets the plain addresses. The maker's search flag
// (1 shifted by maker number - 1) is kept for the record. An address carries the credentials: log only its redacted
// form.
#pragma once

#include "vxProgramSettingsTypes.h"

#include <QString>
#include <QUrl>

#include <cstdint>

struct TCameraAccess {
  QString Host;
  int32_t Port = 0;
  QString Username;
  QString Password;
  TCameraFormat Format = camfMJPEG;
  TCameraBrand Brand = cambUndefined;
};

// The search flag of a maker: 0 for none (and any unknown value), else 1 << (brand - 1).
uint32_t CameraTypeFlag(TCameraBrand Brand);
// The stream address: HTTP for MJPEG, RTSP for H.264.
QUrl CameraStreamAddress(const TCameraAccess& Access);
// The address without user, password and query (what may be logged).
QString RedactedCameraAddress(const QUrl& Address);
