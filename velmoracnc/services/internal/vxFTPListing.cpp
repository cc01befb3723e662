/*
 * Builds listing text from a location that the path check has already placed. FTPListing picks the
 * entries and passes them through one local function, which drops special files and writes either
 * the bare name or the line made by FTPListLine. Times are compared with the Now given by the
 * caller, so one listing uses a single reference time. Links get an extra check against the root,
 * because the check of the folder says nothing about where its entries lead.
 */
#include "vxFTPListing.h"

#include <QDir>

namespace {

constexpr const char* MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Like ls: a time within about half a year shows hour and minute, an older or future one the year.
constexpr qint64 RecentSeconds = 182LL * 24 * 3600;

// QFileInfo follows links, so a link to a folder shows "d" and not "l".
QByteArray ModeText(const QFileInfo& info) {
  QByteArray mode(10, '-');
  if (info.isDir()) mode[0] = 'd';
  const QFileDevice::Permissions p = info.permissions();
  const QFileDevice::Permission bits[] = {QFileDevice::ReadOwner, QFileDevice::WriteOwner, QFileDevice::ExeOwner,
                                          QFileDevice::ReadGroup, QFileDevice::WriteGroup, QFileDevice::ExeGroup,
                                          QFileDevice::ReadOther, QFileDevice::WriteOther, QFileDevice::ExeOther};
  // The nine bits stand in the order of the letters: a file with mode 0644 gives "-rw-r--r--".
  for (int i = 0; i < 9; ++i)
    if (p.testFlag(bits[i])) mode[i + 1] = "rwxrwxrwx"[i];
  return mode;
}

// A name that would break the line-based listing cannot be named in a command either: it is not listed.
bool ListableName(const QString& name) {
  return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('\n')) &&
         !name.contains(QLatin1Char('\r'));
}

}  // namespace

QByteArray FTPListLine(const QFileInfo& Info, const QString& Name, const QDateTime& Now) {
  const QDateTime modified = Info.lastModified().toUTC();
  const QDate date = modified.date();
  // The distance counts in both directions, so a time ten days ahead of Now also shows hour and
  // minute.
  const bool recent = qAbs(modified.secsTo(Now)) < RecentSeconds;
  // An invalid date has month 0; the bound keeps the index inside the table. Day and year are
  // padded to keep the columns: "Mar  4 09:05" and "Mar  4  2021" have the same width.
  const QByteArray when = QByteArray(MonthNames[qBound(1, date.month(), 12) - 1]) + ' ' +
                          QByteArray::number(date.day()).rightJustified(2, ' ') + ' ' +
                          (recent ? modified.time().toString(QStringLiteral("HH:mm")).toLatin1()
                                  : QByteArray::number(date.year()).rightJustified(5, ' '));
  // The link count and both owner names are fixed text, there to fill the columns that clients
  // expect.
  return ModeText(Info) + " 1 ftp ftp " + QByteArray::number(Info.size()).rightJustified(12, ' ') + ' ' + when + ' ' +
         Name.toUtf8();
}

QByteArray FTPListing(const QString& CanonicalRoot, const TFTPLocalPath& Where, bool NamesOnly, const QDateTime& Now) {
  QByteArray out;
  auto add = [&](const QFileInfo& info, const QString& name) {
    // System entries (pipes, sockets, devices) are no files to transfer.
    if (!info.isFile() && !info.isDir()) return;
    out += NamesOnly ? name.toUtf8() : FTPListLine(info, name, Now);
    out += "\r\n";
  };
  if (Where.Place == TFTPPlace::File) {
    const QFileInfo info(Where.Path);
    if (ListableName(info.fileName())) add(info, info.fileName());
    return out;
  }
  if (Where.Place != TFTPPlace::Folder) return out;
  add(QFileInfo(Where.Path), QStringLiteral("."));
  // The root's ".." is described by the root's own data, so nothing about the folder above it is
  // shown.
  add(QFileInfo(Where.IsRoot ? Where.Path : QFileInfo(Where.Path).absolutePath()), QStringLiteral(".."));
  const QDir folder(Where.Path);
  const QFileInfoList entries = folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& info : entries) {
    // A plain entry of a checked folder lies inside the root by itself; a link is resolved first,
    // and a dangling one fails that test too.
    if (ListableName(info.fileName()) &&
        (!info.isSymLink() || FTPResolvesInsideRoot(CanonicalRoot, info.absoluteFilePath())))
      add(info, info.fileName());
  }
  return out;
}
