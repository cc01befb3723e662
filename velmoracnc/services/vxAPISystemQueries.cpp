/*
 * Answers two queries about the installation: the identity and versions of the machine and its
 * software, and the available translations. Each handler takes one set of data at the start,
 * formats it into JSON with every text passed through the engine's quoting, and sends it with a
 * single APIAnswerData call. The handlers are independent of each other and change nothing.
 */
#include "vxAPISystemQueries.h"

#include "vxAPIHandlerSupport.h"
#include "vxAPIReplyBuilder.h"
#include "vxAPIReplyKeys.h"
#include "vxCNCManager.h"
#include "vxGNUGetTextUtils.h"
#include "vxUnitsUtils.h"

void DoGetSystemInfo(TAPIRequestsManager& Engine, const TAPICall&) {
  namespace Key = APIReplyKey::SystemInfo;
  // Taken by value, so every member of the reply comes from this one copy.
  const TCNCSystemInfo info = APIManager(Engine).CNCSystemInfo();
  // Quoting needs the engine because the escape mode belongs to it; the lambda keeps that argument
  // out of each line below.
  const auto text = [&Engine](const QString& Value) { return APIQuoted(Engine, Value); };
  APIAnswerData(Engine, TAPIJSONObject()
                            .Add(Key::MachineName, text(info.MachineName))
                            .Add(Key::ControlSoftwareVersion, text(info.ControlSoftwareVersion))
                            .Add(Key::CoreVersion, text(info.CoreVersion))
                            .Add(Key::APIServerVersion, text(info.APIServerVersion))
                            .Add(Key::FirmwareVersion, text(info.FirmwareVersion))
                            .Add(Key::FirmwareVersionTag, text(info.FirmwareVersionTag))
                            .Add(Key::FirmwareInterfaceLevel, text(info.FirmwareInterfaceLevel))
                            .Add(Key::OrderCode, text(info.OrderCode))
                            .Add(Key::CustomerID, text(info.CustomerID))
                            .Add(Key::SerialNumber, text(info.SerialNumber))
                            .Add(Key::PartNumber, text(info.PartNumber))
                            .Add(Key::CustomizationNumber, text(info.CustomizationNumber))
                            .Add(Key::HardwareVersion, text(info.HardwareVersion))
                            .Add(Key::OperativeSystem, text(info.OperativeSystem))
                            .Add(Key::OperativeSystemCRC, text(info.OperativeSystemCRC))
                            .Add(Key::PLDVersion, text(info.PLDVersion))
                            .Text());
}

void DoGetLocalizationInfo(TAPIRequestsManager& Engine, const TAPICall&) {
  // The copy the main thread published after its last rebuild: it never changes while it is formatted here.
  const std::shared_ptr<const TGNULocaleInfos> infos = GNURetranslateManager().LocaleInfosSnapshot();
  const auto text = [&Engine](const QString& Value) { return APIQuoted(Engine, Value); };
  TAPIJSONArray list;
  // The shared pointer keeps the list alive for the whole loop, even if a newer copy is published
  // meanwhile. An empty list gives an array without items.
  for (const TGNULocaleInfo& item : infos->List)
    list.Add(TAPIJSONObject()
                 .Add("locale.name", text(item.LocaleName))
                 .Add("description", text(item.Description))
                 .Add("owner", text(item.TranslationOwner))
                 .Add("revisor", text(item.TranslationRevisor))
                 .Add("version", text(item.TranslationVersion))
                 .Add("date", text(item.TranslationDate))
                 .Add("program", text(item.TranslationProgram))
                 .Text());
  // The outer name and description belong to the locale info as a whole, and the list holds one
  // object per translation. Both come from the same snapshot, while the units mode is read
  // separately at this point.
  APIAnswerData(Engine, TAPIJSONObject()
                            .Add("units.mode", APIInt(GetCurrentUnitsMode()))
                            .Add("locale.name", text(infos->LocaleName))
                            .Add("description", text(infos->Description))
                            .Add("list", list.Text())
                            .Text());
}
