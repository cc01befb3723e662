// The request tables of the remote API: one row per request of the "cmd", "get" and "set" groups, kept as data.
//
// A row names the request, the one argument that the dispatcher reads for it (a required or optional 32-bit integer
// or text; every other handler reads its own members from the request), where its handler runs (on the main thread
// through a synchronised call, or on the calling thread), the available feature tested before the hand-over, and the
// handler. A row without a handler answers {"res":null}, as an unknown request does. The handlers live with their
// subjects; a table row is all that ties a request to its handler.
#pragma once

#include "vxAPIRequest.h"
#include "vxCNCTypes.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class TAPIRequestsManager;

enum class TAPIGroup : uint8_t { None, Cmd, Get, Set };

enum class TAPIArgumentKind : uint8_t {
  None,     // the handler reads the members it needs itself (or none)
  Integer,  // a 32-bit signed integer member
  Text      // a text member
};

// The one argument the dispatcher reads. A required argument that is absent answers {"res":null} without running the
// handler; an absent optional one is passed as 0 or empty text. An integer outside Min..Max answers {"res":false} on
// the calling thread, before any hand-over to the main thread.
struct TAPIArgument {
  TAPIArgumentKind Kind = TAPIArgumentKind::None;
  std::string_view Name;
  bool Required = false;
  int32_t Min = std::numeric_limits<int32_t>::min();
  int32_t Max = std::numeric_limits<int32_t>::max();
};

enum class TAPIRunsOn : uint8_t {
  MainThread,    // through a synchronised call; the calling thread waits
  CallingThread  // on the connection's own thread; reads only locked copies, direct board reads or its own engine
};

// What a handler receives: the request and the dispatcher's argument.
struct TAPICall {
  const TAPIRequest& Request;
  int32_t Integer = 0;
  QString Text;
};

// A handler reports through the engine's pending answer (preset to {"res":false}); raising an exception (the silent
// abort included) answers {"res":false}.
using TAPIHandler = std::function<void(TAPIRequestsManager& Engine, const TAPICall& Call)>;

struct TAPIRequestRow {
  std::string_view Name;
  TAPIArgument Argument;
  TAPIRunsOn RunsOn = TAPIRunsOn::MainThread;
  std::optional<TCNCAvailableFeature> FeatureFirst;  // refused with {"res":false} when not in the current set
  TAPIHandler Handler;
};

struct TAPIRequestTables {
  std::vector<TAPIRequestRow> Cmd;
  std::vector<TAPIRequestRow> Get;
  std::vector<TAPIRequestRow> Set;

  const std::vector<TAPIRequestRow>& Rows(TAPIGroup Group) const;
  // The first row of the group whose name equals Name exactly (letter case counts); nullptr when none.
  const TAPIRequestRow* Find(TAPIGroup Group, std::string_view Name) const;
  TAPIRequestRow* Find(TAPIGroup Group, std::string_view Name);
};

// The program's tables, every request of the three groups in dispatcher order.
std::shared_ptr<const TAPIRequestTables> DefaultAPIRequestTables();

// The overrides that the "override" request names: "jog", "spindle", "fast", "feed", "feed.custom.1",
// "feed.custom.2", "plasma.power", "plasma.voltage" (exact names); nothing for any other name.
std::optional<TCNCOverrideType> APIOverrideTypeByName(std::string_view Name);
