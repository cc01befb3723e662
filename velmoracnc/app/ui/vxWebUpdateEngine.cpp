/*
 * Finds, downloads and installs program updates from an HTTP or FTP source. GetControlFile reads a
 * signed JSON list of files into FControlFile, CheckVersion compares it with the running program,
 * DownloadAndVerify stages the selected files, Replace renames them into place, and Restart starts
 * the program anew. Trust runs from the configured Ed25519 key to the control file and, through
 * its sizes and SHA-256 values, to the files. Staged files are named by their index in the list,
 * so list and selection must stay unchanged between download and replacement. FLock guards the
 * source, key, program folder and current version, since checks may run on another thread.
 */
#include "vxWebUpdateEngine.h"

#include "vxAccessLevelManager.h"
#include "vxAppUiLog.h"
#include "vxInstallationFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// 4 * 1024 * 1024 is 4194304 bytes; a control file that grows beyond this is dropped during the
// transfer.
constexpr int64_t kControlFileLimit = 4 * 1024 * 1024;
constexpr int kEd25519KeySize = 32;
constexpr int kEd25519SignatureSize = 64;
constexpr int kSHA256Size = 32;
// For HTTP this bounds the time without any data; for FTP it is used as the limit for connecting.
constexpr int kTransferTimeoutMs = 30000;
const char* const kSignatureSuffix = ".sig";
const char* const kStagingFolder = ".update";
// Below the staging folder: the files an update replaces, kept until every new one is in place.
const char* const kReplacedFolder = "replaced";
// How often a transfer that brings nothing looks at its cancel question.
constexpr int kCancelPollMs = 100;
// The built-in source's host is the installation's choice; its path is fixed. The default names no real host, so
// nothing is asked until an installation configures one (or update.xml names another source).
const char* const kDefaultBaseAddress = "https://update.velmoracnc.invalid/v1.14/VelmoraCNC.64";

// No installation file, no such key and a blank value all give an empty string, which the callers
// take as not configured.
QString InstallationValue(const char* Key) {
  const QString file = AccessLevelInstallationFile();
  if (file.isEmpty()) return {};
  return ReadInstallationFile(file).value(QLatin1String(Key)).trimmed();
}

// OpenSSL checks Ed25519 in a single call over the whole message and takes no separate digest,
// hence the null digest argument.
bool VerifyEd25519(const QByteArray& Data, const QByteArray& Signature, const QByteArray& Key) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(Key.constData()),
                                  size_t(Key.size())),
      &EVP_PKEY_free);
  // A key of the wrong length gives no key object and so counts as a failed check.
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // Compared with 1 because a mismatch gives 0 and other errors may give a negative number, which
  // would pass as true.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(Signature.constData()),
                          size_t(Signature.size()), reinterpret_cast<const unsigned char*>(Data.constData()),
                          size_t(Data.size())) == 1;
}

// A signature file holds the 64 bytes as they are or in base64.
QByteArray SignatureBytes(const QByteArray& File) {
  // The two forms cannot be confused: 64 bytes in base64 take 88 characters with padding. Text
  // that does not decode gives an empty array, which ParseControlFile refuses by its size.
  if (File.size() == kEd25519SignatureSize) return File;
  return QByteArray::fromBase64(File.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
}

// A file name of an update: a relative path below the program folder without "." or ".." components.
bool SafeRelativeName(const QString& Name) {
  // A backslash is refused outright, because Windows takes it as a separator and the split below
  // looks at slashes alone.
  if (Name.isEmpty() || QDir::isAbsolutePath(Name) || Name.contains(QLatin1Char('\\'))) return false;
  for (const QString& part : Name.split(QLatin1Char('/'))) {
    // "a/../b" fails on its second part. An empty part comes from "a//b" or from a slash at the
    // end.
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
  }
  return true;
}

// State of one FTP transfer, shared by the two callbacks below. Its pointers are borrowed, so what
// they point to must outlive curl_easy_perform(). The two flags keep the reason for a stop, which
// curl's result code alone does not tell.
struct TCurlSink {
  QByteArray* Data;
  int64_t Limit;
  const TWebUpdateEngine::TFileProgress* Progress;
  const std::function<bool()>* Cancel;
  QString Name;
  int64_t Completed, Total;
  bool Overflow = false;
  bool Cancelled = false;
};

size_t CurlWrite(char* Ptr, size_t Size, size_t Count, void* User) {
  auto* sink = static_cast<TCurlSink*>(User);
  const size_t n = Size * Count;
  // Tested before appending, so the buffer never exceeds the limit: with a limit of 1000, 900
  // bytes held and 200 arriving, 1100 is too much and the 900 stay. Returning fewer bytes than
  // were given makes curl end the transfer.
  if (int64_t(sink->Data->size()) + int64_t(n) > sink->Limit) {
    sink->Overflow = true;
    return 0;
  }
  sink->Data->append(Ptr, qsizetype(n));
  return n;
}

// curl also calls this while no data arrives, so a stalled transfer can still be cancelled. A
// return value other than 0 aborts it.
int CurlProgress(void* User, curl_off_t Total, curl_off_t Now, curl_off_t, curl_off_t) {
  auto* sink = static_cast<TCurlSink*>(User);
  if (*sink->Progress) (*sink->Progress)(sink->Name, Now, Total, sink->Completed + Now, sink->Total);
  sink->Cancelled = *sink->Cancel && (*sink->Cancel)();
  return sink->Cancelled ? 1 : 0;
}

// Makes Folder with its missing parents; Made gets each folder made, outermost first.
bool MakeFolders(const QString& Folder, QStringList& Made) {
  QStringList missing;
  // Climbs from Folder to the nearest existing ancestor and prepends on the way. With only /p
  // present, /p/a/b gives /p/a and then /p/a/b, the order in which they can be made.
  for (QString f = QDir::cleanPath(Folder); !QFileInfo(f).exists();) {
    missing.prepend(f);
    const QString up = QFileInfo(f).path();
    // At the root the parent is the path itself; without this test the climb would not end.
    if (up == f) break;
    f = up;
  }
  for (const QString& f : missing) {
    // On a failure Made still holds the folders made so far, so the caller can remove them.
    if (!QDir().mkdir(f)) return false;
    Made << f;
  }
  return true;
}

bool RenameFile(const QString& From, const QString& To) {
  // rename() replaces the target in one step: a running program keeps its old file open until it ends.
  return std::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0;
}

// The global setup must happen once for the process, while transfers may start on different
// threads.
void CurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, []() { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

QString UpdateBuiltInBaseAddress() {
  const QString configured = InstallationValue("update/base_address");
  return configured.isEmpty() ? QString::fromLatin1(kDefaultBaseAddress) : configured;
}

// Missing or malformed text gives an empty key, and ParseControlFile then refuses the update for
// its key size.
QByteArray UpdatePublicKey() {
  return QByteArray::fromBase64(InstallationValue("update/public_key").toLatin1(),
                                QByteArray::AbortOnBase64DecodingErrors);
}

// The defaults describe the running program, so the application object must exist before the
// engine is made. The first argument is the program itself and is left out, because Restart passes
// the file separately.
TWebUpdateEngine::TWebUpdateEngine()
    : FPublicKey(UpdatePublicKey()),
      FCurrentVersion(QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral(VX_PROGRAM_VERSION)
                                                                       : QCoreApplication::applicationVersion()),
      FProgramFolder(QCoreApplication::applicationDirPath()),
      FProgramFile(QCoreApplication::applicationFilePath()),
      FArguments(QCoreApplication::arguments().mid(1)),
      FQuit([]() { QCoreApplication::quit(); }) {
  // The program file's modification date serves as the current date, which CheckVersion uses only
  // when a version is missing on either side.
  FCurrentDate = QFileInfo(FProgramFile).lastModified().date();
}

TWebUpdateEngine::~TWebUpdateEngine() = default;

void TWebUpdateEngine::SetSource(TWebUpdateType Type, const QString& Address, const QString& Host, int Port,
                                 const QString& UserID, const QString& Password, const QString& Directory) {
  // The whole source changes under one lock, so a reader cannot see the host of one source with
  // the password of another.
  std::lock_guard<std::mutex> guard(FLock);
  FSource = {Type, Address, Host, UserID, Password, Directory, Port};
}

// Returns a copy, so the lock is held just for the copying and not during a transfer.
TWebUpdateEngine::TSource TWebUpdateEngine::Source() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FSource;
}

TWebUpdateType TWebUpdateEngine::Type() const { return Source().Type; }
QString TWebUpdateEngine::Address() const { return Source().Address; }
QString TWebUpdateEngine::Host() const { return Source().Host; }
int TWebUpdateEngine::Port() const { return Source().Port; }
QString TWebUpdateEngine::UserID() const { return Source().UserID; }
QString TWebUpdateEngine::Directory() const { return Source().Directory; }

QString TWebUpdateEngine::FileAddress(const QString& Name) const {
  const TSource s = Source();
  if (s.Type == wutyHTTP) {
    // Name replaces the last part of the control file's address: one ending in dir/control.json
    // gives dir/a.bin for a.bin.
    const int slash = s.Address.lastIndexOf(QLatin1Char('/'));
    return (slash >= 0 ? s.Address.left(slash + 1) : QString()) + Name;
  }
  QString dir = s.Directory;
  dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (dir.startsWith(QLatin1Char('/'))) dir.remove(0, 1);
  return QStringLiteral("ftp://%1:%2/%3%4").arg(s.Host).arg(s.Port).arg(dir, Name);
}

void TWebUpdateEngine::SetProgramFolder(const QString& Folder) {
  std::lock_guard<std::mutex> guard(FLock);
  FProgramFolder = Folder;
}

QString TWebUpdateEngine::ProgramFolder() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FProgramFolder;
}

void TWebUpdateEngine::SetProgram(const QString& File, const QStringList& Arguments) {
  FProgramFile = File;
  FArguments = Arguments;
}

void TWebUpdateEngine::SetPublicKey(const QByteArray& Key) {
  std::lock_guard<std::mutex> guard(FLock);
  FPublicKey = Key;
}

void TWebUpdateEngine::SetCurrentVersion(const QString& Version, const QDate& Date) {
  std::lock_guard<std::mutex> guard(FLock);
  FCurrentVersion = Version;
  FCurrentDate = Date;
}

QString TWebUpdateEngine::CurrentVersion() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FCurrentVersion;
}

QDate TWebUpdateEngine::CurrentDate() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FCurrentDate;
}

void TWebUpdateEngine::SetQuit(std::function<void()> Quit) { FQuit = std::move(Quit); }

// Opens no connection; it just records whether a source is chosen. Each transfer makes its own
// connection.
bool TWebUpdateEngine::Connect() {
  FConnected = Source().Type != wutyNone;
  return FConnected;
}

void TWebUpdateEngine::Disconnect() { FConnected = false; }

QString TWebUpdateEngine::TempFolder() const {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
      .filePath(QStringLiteral("velmoracnc-update"));
}

// Lies inside the program folder, so that staged files can normally be put in place by a rename,
// which does not work across file systems.
QString TWebUpdateEngine::StagingFolder() const {
  return QDir(ProgramFolder()).filePath(QLatin1String(kStagingFolder));
}

// Reads one file into memory and blocks until it is there or has failed. The data counts only when
// Failure is None; NotFound is kept apart because a missing signature is judged differently from
// an unreachable source. Completed and Total serve the progress report alone.
QByteArray TWebUpdateEngine::Fetch(const TSource& Source, const QString& Name, int64_t Limit, int64_t Completed,
                                   int64_t Total, const TTransferHandlers& Handlers, QString& Error,
                                   TFetchFailure& Failure) const {
  const QString address = Source.Type == wutyHTTP && Name.isEmpty() ? Source.Address : FileAddress(Name);
  // Set first, so that the early returns below count as failures without naming one.
  Failure = TFetchFailure::Other;
  QByteArray data;
  if (Source.Type == wutyHTTP) {
    // Made for this call, so it belongs to the calling thread, as Qt requires; that may be the
    // check thread.
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = network.get(request);
    // Turns Qt's asynchronous reply into a blocking call. The loop keeps handling the thread's
    // other events meanwhile, so windows stay responsive when this is the main thread.
    QEventLoop loop;
    bool overflow = false, cancelled = false;
    auto askCancel = [&]() {
      if (!cancelled && Handlers.Cancel && Handlers.Cancel()) {
        // Set before abort(), which may emit signals at once and lead back here; the flag then
        // stops a second abort.
        cancelled = true;
        reply->abort();
      }
    };
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 Received, qint64 Size) {
      // For an update file the limit is its signed size, so one byte too many ends the transfer.
      // The overall progress adds the files already done: with 100 bytes completed and 40 received
      // it reports 140.
      if (Received > Limit) {
        overflow = true;
        reply->abort();
        return;
      }
      if (Handlers.Progress) Handlers.Progress(Name, Received, Size, Completed + Received, Total);
      askCancel();
    });
    // A source that sends nothing for a while is left as soon as the caller cancels, not at the transfer timeout.
    QTimer cancelPoll;
    if (Handlers.Cancel) {
      QObject::connect(&cancelPoll, &QTimer::timeout, reply, askCancel);
      cancelPoll.start(kCancelPollMs);
    }
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that is already finished will not emit the signal again, and the loop would wait for
    // good.
    if (!reply->isFinished()) loop.exec();
    cancelPoll.stop();
    // The loop may also have been left because the program ends.
    const bool finished = reply->isFinished();
    if (!finished) reply->abort();
    if (!finished || reply->error() != QNetworkReply::NoError) {
      if (reply->error() == QNetworkReply::ContentNotFoundError) Failure = TFetchFailure::NotFound;
      // The local flags are asked first, because after abort() the reply's own text would say
      // merely that the operation was cancelled.
      Error = overflow    ? QStringLiteral("%1: larger than expected").arg(address)
              : cancelled ? QStringLiteral("%1: cancelled").arg(address)
              : !finished ? QStringLiteral("%1: cut off").arg(address)
                          : QStringLiteral("%1: %2").arg(address, reply->errorString());
    } else {
      data = reply->readAll();
      Failure = TFetchFailure::None;
    }
    reply->deleteLater();
    return data;
  }
  if (Source.Type != wutyFTP) {
    Error = QStringLiteral("no update source");
    return {};
  }
  CurlGlobalInit();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) {
    Error = QStringLiteral("the FTP client cannot start");
    return {};
  }
  // The data buffer, the handlers and this sink stay alive until curl_easy_perform() returns, so
  // the callbacks can use plain pointers to them.
  TCurlSink sink{&data, Limit, &Handlers.Progress, &Handlers.Cancel, Name, Completed, Total};
  const QByteArray url = address.toUtf8();
  const QByteArray user = Source.UserID.toUtf8();
  const QByteArray password = Source.Password.toUtf8();
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());
  curl_easy_setopt(curl.get(), CURLOPT_USERNAME, user.constData());
  curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, password.constData());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &CurlWrite);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  // Without this curl leaves the progress callback uncalled, and with it the cancel question.
  curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, &CurlProgress);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &sink);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, long(kTransferTimeoutMs));
  // Keeps curl from using signals for its timeouts, which do not mix with several threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  const CURLcode code = curl_easy_perform(curl.get());
  if (code != CURLE_OK) {
    if (code == CURLE_REMOTE_FILE_NOT_FOUND) Failure = TFetchFailure::NotFound;
    // The address carries no password, so the reason may be shown.
    Error = sink.Overflow    ? QStringLiteral("%1: larger than expected").arg(address)
            : sink.Cancelled ? QStringLiteral("%1: cancelled").arg(address)
                             : QStringLiteral("%1: %2").arg(address, QString::fromUtf8(curl_easy_strerror(code)));
    // What had arrived before the failure is dropped, so a partial file does not reach the caller.
    return {};
  }
  Failure = TFetchFailure::None;
  return data;
}

// The signature is checked over the raw bytes before the JSON is parsed, so unsigned content is
// not interpreted. File is emptied first and filled at the very end; a refused control file
// therefore leaves it empty.
bool TWebUpdateEngine::ParseControlFile(const QByteArray& Data, const QByteArray& Signature, const QByteArray& Key,
                                        TUpdateControlFile& File, QString& Error) {
  File = {};
  // Without a configured key nothing can be verified, and so no update is accepted.
  if (Key.size() != kEd25519KeySize) {
    Error = QStringLiteral("no key to verify updates is configured");
    return false;
  }
  if (Signature.size() != kEd25519SignatureSize || !VerifyEd25519(Data, Signature, Key)) {
    Error = QStringLiteral("the signature of the update's control file does not verify");
    return false;
  }
  QJsonParseError parse;
  const QJsonDocument doc = QJsonDocument::fromJson(Data, &parse);
  if (!doc.isObject()) {
    Error = QStringLiteral("the update's control file is not readable: %1").arg(parse.errorString());
    return false;
  }
  const QJsonObject o = doc.object();
  TUpdateControlFile f;
  f.Version = o.value(QLatin1String("version")).toString();
  // A missing or malformed date gives an invalid QDate rather than an error; that matters below
  // only when the version is missing too.
  f.Date = QDate::fromString(o.value(QLatin1String("date")).toString(), Qt::ISODate);
  f.Time = QTime::fromString(o.value(QLatin1String("time")).toString(), Qt::ISODate);
  f.Description = o.value(QLatin1String("description")).toString();
  f.WhatsNew = o.value(QLatin1String("whats_new")).toString();
  f.License = o.value(QLatin1String("license")).toString();
  for (const QJsonValue& v : o.value(QLatin1String("files")).toArray()) {
    const QJsonObject e = v.toObject();
    TUpdateFileEntry entry;
    entry.Name = e.value(QLatin1String("name")).toString();
    entry.Description = e.value(QLatin1String("description")).toString();
    entry.Mandatory = e.value(QLatin1String("mandatory")).toBool();
    entry.Preselect = e.value(QLatin1String("preselect")).toBool();
    entry.Hidden = e.value(QLatin1String("hidden")).toBool();
    // A missing size becomes -1 and is refused below, while 0 remains a valid size for an empty
    // file.
    entry.Size = e.value(QLatin1String("size")).toInteger(-1);
    entry.SHA256 = QByteArray::fromHex(e.value(QLatin1String("sha256")).toString().toLatin1());
    // One bad name refuses the whole control file instead of just dropping the entry.
    if (!SafeRelativeName(entry.Name)) {
      Error = QStringLiteral("the update's control file names a file outside the program folder: '%1'").arg(entry.Name);
      return false;
    }
    // A SHA-256 is 32 bytes, written as 64 hex digits; a missing or shorter value fails here.
    if (entry.Size < 0 || entry.SHA256.size() != kSHA256Size) {
      Error = QStringLiteral("the update's control file gives no size or SHA-256 for '%1'").arg(entry.Name);
      return false;
    }
    f.Files.push_back(entry);
  }
  // CheckVersion needs one of the two to compare with the running program.
  if (!f.Date.isValid() && f.Version.isEmpty()) {
    Error = QStringLiteral("the update's control file gives neither a version nor a date");
    return false;
  }
  File = f;
  return true;
}

// Tells a source that could not be read (cfr_NotReached) from content that was read but not
// accepted (cfr_Refused). It writes to the caller's File alone, so a background check leaves
// FControlFile untouched.
TControlFileResult TWebUpdateEngine::FetchControlFile(const TSource& Source, TUpdateControlFile& File,
                                                      QString& Error) const {
  File = {};
  const QString name = Source.Type == wutyHTTP ? QString() : Source.Address;
  // For HTTP this is the last part of the address plus the suffix, such as control.json.sig, which
  // FileAddress puts next to the control file. For FTP the address is already a file name.
  const QString sigName =
      (Source.Type == wutyHTTP ? Source.Address.mid(Source.Address.lastIndexOf(QLatin1Char('/')) + 1)
                               : Source.Address) +
      QLatin1String(kSignatureSuffix);
  // The control file is read on the check thread too: no handlers of the wizard's windows.
  const TTransferHandlers none;
  TFetchFailure failure = TFetchFailure::None;
  const QByteArray data = Fetch(Source, name, kControlFileLimit, 0, 0, none, Error, failure);
  if (failure != TFetchFailure::None) return cfr_NotReached;
  // 1024 bytes leave ample room for a signature of 64 raw bytes or 88 base64 characters.
  const QByteArray signature = Fetch(Source, sigName, 1024, 0, 0, none, Error, failure);
  // The source did answer here, so a missing signature is a refusal and not a connection failure.
  if (failure == TFetchFailure::NotFound) {
    Error = QStringLiteral("the update's control file has no signature (%1 is not on the source)").arg(sigName);
    return cfr_Refused;
  }
  if (failure != TFetchFailure::None) return cfr_NotReached;
  QByteArray key;
  {
    // The key is copied under the lock, so parsing and verifying run without holding it.
    std::lock_guard<std::mutex> guard(FLock);
    key = FPublicKey;
  }
  return ParseControlFile(data, SignatureBytes(signature), key, File, Error) ? cfr_Read : cfr_Refused;
}

// Must come before CheckVersion(), DownloadAndVerify and Replace, which work on the list it
// stores. It also clears a cancel request left from an earlier run.
TControlFileResult TWebUpdateEngine::GetControlFile(QString& Error) {
  Error.clear();
  FCancelRequested = false;
  return FetchControlFile(Source(), FControlFile, Error);
}

int TWebUpdateEngine::CompareVersions(const QString& A, const QString& B) {
  const QStringList a = A.trimmed().split(QLatin1Char('.')), b = B.trimmed().split(QLatin1Char('.'));
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
    // A missing part counts as 0, so 1.14 equals 1.14.0.
    const QString x = i < a.size() ? a[i] : QStringLiteral("0"), y = i < b.size() ? b[i] : QStringLiteral("0");
    bool okX = false, okY = false;
    const qlonglong nx = x.toLongLong(&okX), ny = y.toLongLong(&okY);
    // Numbers compare by value, so 1.9 is older than 1.14. When either part is not a number both
    // compare as text: in 1.2b against 1.10 the part 2b comes after 10.
    const int c = okX && okY ? (nx < ny ? -1 : nx > ny ? 1 : 0) : x.compare(y);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return 0;
}

TUpdateVersionCheck TWebUpdateEngine::CheckVersion(const TUpdateControlFile& File, const QString& CurrentVersion,
                                                   const QDate& CurrentDate) {
  // When both versions are known they decide alone: an equal version with a later date is not
  // newer.
  if (!File.Version.isEmpty() && !CurrentVersion.isEmpty())
    return CompareVersions(File.Version, CurrentVersion) > 0 ? uvc_NewerByVersion : uvc_NotNewer;
  // With no valid current date, an update that carries a valid one counts as newer.
  return File.Date.isValid() && (!CurrentDate.isValid() || File.Date > CurrentDate) ? uvc_NewerByDate : uvc_NotNewer;
}

TUpdateVersionCheck TWebUpdateEngine::CheckVersion() const {
  return CheckVersion(FControlFile, CurrentVersion(), CurrentDate());
}

bool TWebUpdateEngine::NewVersionAvailable() const {
  TUpdateControlFile file;
  QString error;
  // A bool cannot say that the check failed, so a source that cannot be read or accepted is
  // reported by an exception the caller must catch.
  if (FetchControlFile(Source(), file, error) != cfr_Read) throw std::runtime_error(error.toStdString());
  return CheckVersion(file, CurrentVersion(), CurrentDate()) != uvc_NotNewer;
}

bool TWebUpdateEngine::DownloadAndVerify(QString& Error) {
  Error.clear();
  FCancelRequested = false;
  const TSource source = Source();
  QDir staging(StagingFolder());
  // Leftovers of an earlier try go first, so that the numbered files all belong to this download.
  staging.removeRecursively();
  if (!QDir().mkpath(staging.path())) {
    Error = QStringLiteral("the folder %1 cannot be made").arg(staging.path());
    return false;
  }
  int64_t total = 0, completed = 0;
  for (const TUpdateFileEntry& e : FControlFile.Files)
    if (e.Selected) total += e.Size;
  // Clears the staging folder on a failure, so a partial download is not left for Replace.
  auto fail = [&](const QString& Reason) {
    Error = Reason;
    staging.removeRecursively();
    return false;
  };
  // The handlers belong to the wizard's windows: a download on another thread (the engine's own threaded update)
  // reports nothing to them and is cancelled by Cancel() alone.
  const bool mainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
  const TTransferHandlers handlers{mainThread ? OnFileProgress : TFileProgress(), [this, mainThread]() {
                                     return FCancelRequested.load() ||
                                            (mainThread && OnProgressCancel && OnProgressCancel());
                                   }};
  for (size_t i = 0; i < FControlFile.Files.size(); ++i) {
    const TUpdateFileEntry& e = FControlFile.Files[i];
    if (!e.Selected) continue;
    // Asked between files as well, since a small file may be finished before its transfer asks.
    if (handlers.Cancel()) return fail(QStringLiteral("cancelled"));
    // A file longer than the control file says is cut off at once.
    TFetchFailure failure = TFetchFailure::None;
    const QByteArray data = Fetch(source, e.Name, e.Size, completed, total, handlers, Error, failure);
    if (failure != TFetchFailure::None) return fail(Error);
    // The limit passed to Fetch catches a file that is too long; this catches one that is too
    // short.
    if (data.size() != e.Size)
      return fail(QStringLiteral("%1: %2 bytes instead of %3").arg(e.Name).arg(data.size()).arg(e.Size));
    if (QCryptographicHash::hash(data, QCryptographicHash::Sha256) != e.SHA256)
      return fail(QStringLiteral("%1: its SHA-256 differs from the signed control file's").arg(e.Name));
    // Staged under the entry's place in the list: two entries may carry the same bytes.
    QSaveFile out(staging.filePath(QString::number(i)));
    // QSaveFile puts the file under its final name only on commit(), so a failed write leaves no
    // partial staged file.
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
      return fail(QStringLiteral("%1 cannot be written to %2").arg(e.Name, staging.path()));
    completed += e.Size;
  }
  return true;
}

// Needs a successful DownloadAndVerify with the same list and selection. For each selected file
// the old one is renamed into the replaced folder and the staged one into its place; a failure on
// the way undoes the steps already done.
bool TWebUpdateEngine::Replace(QString& Error) {
  FReplaced = 0;
  const QDir program(ProgramFolder());
  QDir staging(StagingFolder());
  const QDir replaced(staging.filePath(QLatin1String(kReplacedFolder)));
  if (!QDir().mkpath(replaced.path())) {
    Error = QStringLiteral("the folder %1 cannot be made").arg(replaced.path());
    return false;
  }
  // What was done, to be undone in reverse order when a later file cannot be put in place.
  struct TPlaced {
    QString Target;
    QString Kept;  // the file it replaced, kept aside; empty for a new file
  };
  std::vector<TPlaced> placed;
  QStringList madeFolders;
  auto rollBack = [&](const QString& Reason) {
    Error = Reason;
    bool restored = true;
    // The new file is removed first, if it got there, and then the kept one is moved back. A step
    // without a kept file just loses its new file.
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
      QFile::remove(it->Target);
      if (!it->Kept.isEmpty() && !RenameFile(it->Kept, it->Target)) {
        restored = false;
        qCCritical(lcAppUi).noquote() << "software update: the replaced file" << it->Target
                                      << "cannot be put back; it is kept as" << it->Kept;
      }
    }
    // Innermost folders go first, because rmdir() removes only empty ones.
    for (auto it = madeFolders.crbegin(); it != madeFolders.crend(); ++it) QDir().rmdir(*it);
    // A file that could not be put back stays where the message says.
    if (restored) staging.removeRecursively();
    qCWarning(lcAppUi).noquote() << "software update: nothing replaced:" << Reason;
    return false;
  };
  for (size_t i = 0; i < FControlFile.Files.size(); ++i) {
    const TUpdateFileEntry& e = FControlFile.Files[i];
    if (!e.Selected) continue;
    const QString target = program.filePath(e.Name);
    const QString staged = staging.filePath(QString::number(i));
    if (!MakeFolders(QFileInfo(target).absolutePath(), madeFolders))
      return rollBack(QStringLiteral("the folder of %1 cannot be made").arg(target));
    const QFileInfo old(target);
    // A link to a folder passes this test and is replaced as a link, without touching what it
    // points to.
    if (old.isDir() && !old.isSymLink()) return rollBack(QStringLiteral("%1 is a folder, not a file").arg(target));
    TPlaced step{target, {}};
    // A replaced program file keeps its permissions (an executable stays one).
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    // exists() follows links, so a link whose target is gone is noticed only by isSymLink(). The
    // permissions must be read before the rename below takes the file away.
    if (old.exists() || old.isSymLink()) {
      if (old.exists()) permissions = QFile::permissions(target);
      step.Kept = replaced.filePath(QString::number(i));
      // If this rename fails, the old file is still in place and the step is not yet recorded, so
      // the rollback leaves it alone.
      if (!RenameFile(target, step.Kept)) return rollBack(QStringLiteral("%1 cannot be replaced").arg(target));
    }
    // Recorded before the second rename: if that one fails, the old file has already been moved
    // away and the rollback must bring it back.
    placed.push_back(step);
    // Set while the file is still staged, so it appears at its target with the right permissions
    // from the start.
    QFile::setPermissions(staged, permissions);
    if (!RenameFile(staged, target)) return rollBack(QStringLiteral("%1 cannot be replaced").arg(target));
  }
  FReplaced = int(placed.size());
  // Also deletes the replaced files, so from here on the update can no longer be undone.
  staging.removeRecursively();
  return true;
}

// The new process starts detached, so it outlives this one. The quit handler runs only after a
// successful start; otherwise the current program keeps running.
bool TWebUpdateEngine::Restart() {
  if (!QProcess::startDetached(FProgramFile, FArguments, FProgramFolder)) return false;
  if (FQuit) FQuit();
  return true;
}
