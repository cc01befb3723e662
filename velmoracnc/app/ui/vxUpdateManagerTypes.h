// Types of the software update: the kind of source, the update's control file and its entries.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

enum TWebUpdateType { wutyNone, wutyFTP, wutyHTTP };

// One file of an update. Name is the file's path below the program folder, as on the source below the control file.
struct TUpdateFileEntry {
  QString Name;
  QString Description;
  bool Mandatory = false;  // cannot be deselected
  bool Preselect = false;  // checked by default after the licence
  bool Hidden = false;     // not listed
  bool Selected = true;    // will be downloaded
  int64_t Size = 0;
  QByteArray SHA256;  // 32 bytes
};

// The control file of an update source: a JSON document of our own, signed by a detached Ed25519 signature.
//   {"version": "1.2.0", "date": "2026-12-01", "time": "10:30:00", "description": "...", "whats_new": "...",
//    "license": "...", "files": [{"name": "velmoracnc", "description": "Application", "mandatory": true,
//    "preselect": true, "hidden": false, "size": 12345, "sha256": "<64 hex digits>"}]}
// "version", "time", "whats_new", "license" and the entries' flags may be left out.
struct TUpdateControlFile {
  QString Version;
  QDate Date;
  QTime Time;  // null when the file gives none
  QString Description;
  QString WhatsNew;
  QString License;
  std::vector<TUpdateFileEntry> Files;
};

// Results of the version check: newer by date, not newer, newer by version text.
enum TUpdateVersionCheck : int32_t { uvc_NewerByDate = 6, uvc_NotNewer = 7, uvc_NewerByVersion = 11 };
