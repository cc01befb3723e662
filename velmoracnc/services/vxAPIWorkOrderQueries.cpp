/*
 * Answers three requests: the list of work order codes, the data of one order, and the files of
 * the G-code folder. The first two read from the work order manager and give no answer when there
 * is none. The third does without that instance: it takes the published base folder, lets
 * WorkOrderListingFolder decide which folder may be read, and passes the result to the static
 * GetFileList. That decision alone ties the client's path to the base, so a listing must use the
 * folder returned and not the path requested.
 */
#include "vxAPIWorkOrderQueries.h"

#include "vxAPIHandlerSupport.h"
#include "vxAPIReplyBuilder.h"
#include "vxCNCManager.h"
#include "vxServicesLog.h"
#include "vxWorkOrderManager.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Modes of "work.order.code.list".
enum TWorkOrderCodeListMode : int32_t { wocl_Both = 0, wocl_Orders = 1, wocl_Archive = 2 };
// Mode of "work.order.data" that adds the log.
constexpr int32_t kWorkOrderDataWithLog = 1;

// Either the link or the manager behind it may be absent; both cases give nullptr, which callers
// must test.
TWorkOrderManager* OrderManagerOf(TCNCManager& Manager) {
  IWorkOrderManagerLink* link = Manager.WorkOrderManager();
  return link ? link->Manager() : nullptr;
}

// Each order becomes an array read by position: code, state, revision, such as ["A1",2,5].
// Changing the order of these calls would change their meaning for clients.
void AddCodes(const TAPIRequestsManager& Engine, TAPIJSONArray& List, const TWorkOrderCodeBaseInfoArray& Codes) {
  for (const TWorkOrderCodeBaseInfo& info : Codes)
    List.Add(TAPIJSONArray()
                 .Add(APIQuoted(Engine, info.OrderCode))
                 .Add(APIInt(info.OrderState))
                 .Add(APIInt(info.RevisionNumber))
                 .Text());
}

// Writes the 64-bit number as a JSON string, which keeps all its digits even in a client that
// reads JSON numbers as doubles, exact only up to 2^53. The log items and the file listing write
// their times as bare numbers, so the two forms must not be mixed up.
QString QuotedDate(const TAPIDateTime& Date) { return QLatin1Char('"') + APIInt(Date.AsInt64) + QLatin1Char('"'); }

QString FileObject(const TAPIRequestsManager& Engine, const TWorkOrderFileData& File) {
  return TAPIJSONObject()
      .Add("file.name", APIQuoted(Engine, File.FileName))
      .Add("file.state", APIInt(File.FileState))
      .Add("pieces.per.file", APIInt(File.PiecesPerFile))
      .Add("requested.pieces", APIInt(File.RequestedPieces))
      .Add("produced.pieces", APIInt(File.ProducedPieces))
      .Add("discarded.pieces", APIInt(File.DiscardedPieces))
      .Text();
}

QString LogObject(const TAPIRequestsManager& Engine, const TWorkOrderLogItem& Item) {
  return TAPIJSONObject()
      .Add("log.id", APIInt(Item.LogID))
      .Add("log.datetime", APIInt(Item.LogDateTime.AsInt64))
      .Add("log.info.1", APIQuoted(Engine, Item.LogInfo1))
      .Add("log.info.2", APIQuoted(Engine, Item.LogInfo2))
      .Text();
}

// True when Path is Base or below it, both clean absolute paths, by whole components.
bool IsWithin(const QString& Base, const QString& Path) {
  if (Path == Base) return true;
  // The closing slash makes the match end at a whole component: "/orders/a" does not contain
  // "/orders/ab". The root "/" has its slash already; a second one would match nothing below it.
  const QString prefix = Base.endsWith(QLatin1Char('/')) ? Base : Base + QLatin1Char('/');
  return Path.startsWith(prefix);
}

// True when a relative Path stays below the folder it is taken from once "." and ".." are resolved.
bool RelativePathStaysInside(QString Path) {
  // Backslashes are turned first, so that "..\x" is resolved like "../x" on every platform.
  Path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (QDir::isAbsolutePath(Path)) return false;
  const QString clean = QDir::cleanPath(Path);
  // After cleaning, any step outside stands at the front: "a/../b" becomes "b" and passes,
  // "a/../../b" becomes "../b" and fails. A name such as "..a" is an ordinary one and passes, as
  // does an empty path.
  return clean != QLatin1String("..") && !clean.startsWith(QLatin1String("../"));
}

}  // namespace

// Checks twice: first the cleaned text of the path, then, for a folder that exists, its real
// location. The result is nullopt for a refusal, the cleaned path for a folder that is not there,
// and the resolved path otherwise.
std::optional<QString> WorkOrderListingFolder(const QString& Base, const QString& Path) {
  if (Base.isEmpty()) return std::nullopt;
  QString base = Base;
  base = QDir::cleanPath(base.replace(QLatin1Char('\\'), QLatin1Char('/')));
  // A relative base would make the listing depend on the program's working folder.
  if (!QDir::isAbsolutePath(base)) return std::nullopt;
  QString path = Path;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // With base "/srv/orders", "x/../y" gives "/srv/orders/y", while "../y" gives "/srv/y" and is
  // refused below. An empty path gives the base itself.
  const QString folder = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : base + QLatin1Char('/') + path);
  // Empty when the base does not exist, in which case only the textual comparison can accept the
  // folder.
  const QString canonicalBase = QFileInfo(base).canonicalFilePath();
  // An absolute path may name the base as it is set or by its real location. If "/data/orders" is
  // a link to "/mnt/d1", both "/data/orders/a" and "/mnt/d1/a" pass this step.
  if (!IsWithin(base, folder) && (canonicalBase.isEmpty() || !IsWithin(canonicalBase, folder))) return std::nullopt;
  // A folder that is not there lists nothing.
  if (canonicalBase.isEmpty() || !QFileInfo::exists(folder)) return folder;
  // Symbolic links inside the base may lead anywhere: the folder that is read must be inside the real base.
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  // Refuses a link such as "/srv/orders/out" that leads to "/etc", which the textual check lets
  // through. The result is also empty when the folder disappears after the test for its existence.
  if (canonical.isEmpty() || !IsWithin(canonicalBase, canonical)) return std::nullopt;
  // The resolved path is returned, so the caller lists the very folder that was compared and does
  // not follow the link again.
  return canonical;
}

void DoGetWorkOrderCodeList(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TWorkOrderManager* orders = OrderManagerOf(APIManager(Engine));
  if (!orders) return;
  int32_t mode = wocl_Both;
  // The result is not tested because "mode" is optional: when absent, wocl_Both stays.
  Call.Request.GetInt32({"mode"}, mode);
  TAPIJSONArray list;
  // Each test excludes just the opposite mode, so an unknown mode such as 7 lists both groups.
  // Archived orders come last, with nothing in the array to mark where they begin.
  if (mode != wocl_Archive) AddCodes(Engine, list, orders->GetOrderCodesBaseInfo());
  if (mode != wocl_Orders) AddCodes(Engine, list, orders->GetOrderCodesBaseInfoArchived());
  APIAnswerData(Engine, list.Text());
}

void DoGetWorkOrderData(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TWorkOrderManager* orders = OrderManagerOf(APIManager(Engine));
  QString code;
  if (!orders || !Call.Request.GetText({"order.code"}, code)) return;
  int32_t mode = 0;
  Call.Request.GetInt32({"mode"}, mode);
  TWorkOrderData data;
  // A failed lookup of the code ends without an answer, like an absent "order.code".
  if (!orders->GetWorkOrderDataByOrderCode(code, data)) return;
  TAPIJSONArray files;
  for (const TWorkOrderFileData& file : data.FileData) files.Add(FileObject(Engine, file));
  // Stays empty unless mode is 1, but "log.items" is written regardless, so clients find the
  // member in every reply.
  TAPIJSONArray log;
  if (mode == kWorkOrderDataWithLog)
    for (const TWorkOrderLogItem& item : data.LogItems) log.Add(LogObject(Engine, item));
  APIAnswerData(Engine, TAPIJSONObject()
                            .Add("revision.number", APIInt(data.RevisionNumber))
                            .Add("order.state", APIInt(data.OrderState))
                            .Add("order.locked", APIInt(data.OrderLocked ? 1 : 0))
                            .Add("order.code", APIQuoted(Engine, data.OrderCode))
                            .Add("order.priority", APIInt(data.OrderPriority))
                            .Add("job.order.code", APIQuoted(Engine, data.JobOrderCode))
                            .Add("customer.code", APIQuoted(Engine, data.CustomerCode))
                            .Add("item.code", APIQuoted(Engine, data.ItemCode))
                            .Add("material.code", APIQuoted(Engine, data.MaterialCode))
                            .Add("order.notes", APIQuoted(Engine, data.OrderNotes))
                            .Add("files", files.Text())
                            .Add("use.deadline.datetime", APIInt(data.UseDeadlineDateTime ? 1 : 0))
                            .Add("creation.datetime", QuotedDate(data.CreationDateTime))
                            .Add("deadline.datetime", QuotedDate(data.DeadlineDateTime))
                            .Add("reception.datetime", QuotedDate(data.ReceptionDateTime))
                            .Add("acceptance.datetime", QuotedDate(data.AcceptanceDateTime))
                            .Add("begin.datetime", QuotedDate(data.BeginDateTime))
                            .Add("end.datetime", QuotedDate(data.EndDateTime))
                            .Add("archived.datetime", QuotedDate(data.ArchivedDateTime))
                            .Add("time.for.setup", APIInt(data.TimeForSetup))
                            .Add("time.for.idle", APIInt(data.TimeForIdle))
                            .Add("time.for.work", APIInt(data.TimeForWork))
                            .Add("time.total", APIInt(data.TimeTotal))
                            .Add("operator.notes", APIQuoted(Engine, data.OperatorNotes))
                            .Add("log.items", log.Text())
                            .Text());
}

void DoGetWorkOrderFileList(TAPIRequestsManager& Engine, const TAPICall& Call) {
  QString path;
  QString filter;
  // Both arguments are optional: without "path" the base folder itself is listed.
  Call.Request.GetText({"path"}, path);
  Call.Request.GetText({"file.filter"}, filter);
  const QString base = APIManager(Engine).PublishedWorkOrdersGCodeFilesFolder();
  // No folder set (the default): there are no files to offer, and nothing of the disk is read.
  if (base.isEmpty() && RelativePathStaysInside(path)) {
    APIAnswerData(Engine, TAPIJSONArray().Text());
    return;
  }
  // An empty base reaches this call only with a path that is absolute or climbs out, and is then
  // refused. So with no folder set, "sub" gets an empty list while "../sub" is refused and logged.
  const std::optional<QString> folder = WorkOrderListingFolder(base, path);
  if (!folder) {
    qCWarning(lcAPIEngine) << "work.order.file.list refused: the path" << path << "is not inside the base folder"
                           << base;
    return;
  }
  // A permitted folder without matching entries answers an empty array, which a client can tell
  // from a refusal.
  TAPIJSONArray list;
  for (const TWorkOrderFileInfo& entry : TWorkOrderManager::GetFileList(base, *folder, filter))
    list.Add(TAPIJSONObject()
                 .Add("type", APIInt(entry.FileType))
                 .Add("name", APIQuoted(Engine, entry.FileName))
                 .Add("size", APIInt(entry.FileSize))
                 .Add("creation.datetime", APIInt(entry.FileCreationTime))
                 .Add("last.access.datetime", APIInt(entry.FileLastAccessTime))
                 .Add("last.write.datetime", APIInt(entry.FileLastWriteTime))
                 .Text());
  APIAnswerData(Engine, list.Text());
}
