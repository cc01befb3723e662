// A running program's requests to the operator against the board emulator: programs that raise them, and the order
// and times of the answer's writes as the board recorded them.
#pragma once

#include <QByteArray>
#include <QFile>

#include "ProjectBoardSupport.h"

class OperatorRequestFixture : public ProjectBoardFixture {
 protected:
  QStringList EmulatorArgs() override { return {"--homed", "--time-scale=10"}; }

  // A program that raises Request (an M109 or M120 line) between two moves; Tail follows the request.
  static QByteArray ProgramWith(const QByteArray& Request, const QByteArray& Tail = QByteArray()) {
    return "G21 G90\nG0 X1\n" + Request + "\n" + Tail + "G0 X2\nM30\n";
  }

  // The first accepted write of Symbol after record Since: its sequence number and wall time (0 when there is none).
  struct TWrite {
    qint64 Seq = 0;
    qint64 WallMs = 0;
  };
  TWrite FirstWrite(const char* Symbol, qint64 Since) {
    for (const QJsonValue& v : Records("write", Since)) {
      const QJsonObject r = v.toObject();
      if (r.value("symbol").toString() == QLatin1String(Symbol))
        return {r.value("seq").toInteger(), r.value("wall_ms").toInteger()};
    }
    return {};
  }

  // A small file of the machine's media folder, and one outside it.
  QString MediaFile(const char* Name) { return H->Manager.MediaPath + QLatin1String(Name); }
  void WriteMedia() {
    QFile(MediaFile("pic.png")).remove();
    WriteBytes(MediaFile("pic.png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
    WriteBytes(H->Machine() + QStringLiteral("secret.png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
    QFile::link(H->Machine() + QStringLiteral("secret.png"), MediaFile("out.png"));
  }
};
