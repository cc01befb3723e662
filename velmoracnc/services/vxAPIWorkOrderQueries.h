// Handlers of the "get" requests that read work orders: the codes of the orders ("work.order.code.list"), one order in
// full with or without its log ("work.order.data"), and the folders and G-code files an order may name
// ("work.order.file.list"). The first two run on the main thread, where the orders change; the listing runs on the
// connection's thread and reads only the file system and the published copy of the base folder's setting.
//
// Dates are 64-bit file-time integers (0: no date). The order's own dates are written inside quotes, the log's and the
// listing's bare, as clients read them.
#pragma once

#include "vxAPIRequestTables.h"

#include <QString>

#include <optional>

// "mode" 1: the order list; 2: the archive; anything else (0 when absent): the order list, then the archive. Each
// order as ["code",state,revision].
void DoGetWorkOrderCodeList(TAPIRequestsManager& Engine, const TAPICall& Call);
// "order.code" (required) of an order of either list; "mode" 1 adds the log.
void DoGetWorkOrderData(TAPIRequestsManager& Engine, const TAPICall& Call);
// The sub-folders and the files matching "file.filter" of the folder "path" (relative to the base folder, or
// absolute); false when that folder is not the base folder or inside it.
void DoGetWorkOrderFileList(TAPIRequestsManager& Engine, const TAPICall& Call);

// The folder that Path names, relative to Base (an absolute Path taken as it is; "\" read as "/"), when it is Base or
// lies inside it once "." and ".." are resolved and, where it exists, every symbolic link is followed; compared by
// whole path components, so "/base-x" is not inside "/base". An existing folder is given by its canonical path, a
// missing one by its clean path; nullopt when the folder lies outside, or Base is empty or relative.
std::optional<QString> WorkOrderListingFolder(const QString& Base, const QString& Path);
