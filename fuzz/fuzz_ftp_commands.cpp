// The FTP server's control text: any bytes as what a client sends, cut into lines (in pieces of the sizes the first
// byte picks), each line split into verb and argument, and each argument taken as a path from a current folder and
// placed under a scratch root that holds a link to a folder outside. Whatever comes in, a path never leaves the tree,
// and a placed path is the root or lies below it.
#include "FuzzSupport.h"
#include "vxFTPCommandLine.h"
#include "vxFTPPaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

#include <unistd.h>

namespace {

struct TScratchTree {
  QString Root;
  TScratchTree() {
    const QString base = QString::fromStdString(vxfuzz::ScratchDir().string());
    Root = QDir(base).absoluteFilePath(QStringLiteral("root"));
    QDir().mkpath(Root + QStringLiteral("/sub/deeper"));
    QDir().mkpath(base + QStringLiteral("/outside"));
    ::symlink("../outside", QFile::encodeName(Root + QStringLiteral("/out")).constData());
    ::symlink("sub", QFile::encodeName(Root + QStringLiteral("/in")).constData());
    Root = QDir(Root).canonicalPath();
  }
};

void CheckTreePath(const QString& tree) {
  if (tree.isEmpty()) return;  // refused: it climbed above the root
  if (!tree.startsWith(QLatin1Char('/'))) __builtin_trap();
  if (tree.size() > 1 && tree.endsWith(QLatin1Char('/'))) __builtin_trap();
  for (const QString& segment : tree.split(QLatin1Char('/'))) {
    if (segment == QLatin1String(".") || segment == QLatin1String("..") || segment.contains(QLatin1Char('\\')))
      __builtin_trap();
  }
  if (tree.contains(QStringLiteral("//"))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TScratchTree scratch;
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  TFTPLineReader reader;
  for (size_t at = 1; at < size; at += piece) {
    const size_t n = std::min(piece, size - at);
    reader.Append(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(n));
    QByteArray line;
    for (TFTPLineReader::TResult r; (r = reader.Next(line)) != TFTPLineReader::TResult::None;) {
      if (r == TFTPLineReader::TResult::TooLong) continue;
      if (line.size() > TFTPLineReader::MaxLineLength) __builtin_trap();
      const TFTPCommandLine command = ParseFTPCommandLine(line);
      for (char c : command.Verb)
        if (c < 'A' || c > 'Z') __builtin_trap();
      for (const char* current : {"/", "/sub", "/in/deeper"}) {
        const QString tree = FTPTreePath(QString::fromLatin1(current), command.Argument);
        CheckTreePath(tree);
        CheckTreePath(FTPTreeParent(tree.isEmpty() ? QStringLiteral("/") : tree));
        const TFTPLocalPath where = FTPLocalPath(scratch.Root, tree);
        if (where.Place == TFTPPlace::Outside) {
          if (!where.Path.isEmpty()) __builtin_trap();
        } else if (where.Path != scratch.Root && !where.Path.startsWith(scratch.Root + QLatin1Char('/'))) {
          __builtin_trap();
        }
      }
    }
  }
  return 0;
}
