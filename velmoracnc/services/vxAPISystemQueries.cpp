#include "vxAPISystemQueries.h"

#include "vxAPIHandlerSupport.h"
#include "vxAPIReplyBuilder.h"
#include "vxCNCManager.h"
#include "vxGNUGetTextUtils.h"
#include "vxUnitsUtils.h"

void DoGetSystemInfo(TAPIRequestsManager& Engine, const TAPICall&) {
  const TCNCSystemInfo info = APIManager(Engine).CNCSystemInfo();
  const auto text = [&Engine](const QString& Value) { return APIQuoted(Engine, Value); };
  APIAnswerData(Engine, TAPIJSONObject()
                            .Add("machine.name", text(info.MachineName))
                            .Add("control.software.version", text(info.ControlSoftwareVersion))
                            .Add("core.version", text(info.CoreVersion))
                            .Add("api.server.version", text(info.APIServerVersion))
                            .Add("firmware.version", text(info.FirmwareVersion))
                            .Add("firmware.version.tag", text(info.FirmwareVersionTag))
                            .Add("firmware.interface.level", text(info.FirmwareInterfaceLevel))
                            .Add("order.code", text(info.OrderCode))
                            .Add("customer.id", text(info.CustomerID))
                            .Add("serial.number", text(info.SerialNumber))
                            .Add("part.number", text(info.PartNumber))
                            .Add("customization.number", text(info.CustomizationNumber))
                            .Add("hardware.version", text(info.HardwareVersion))
                            .Add("operative.system", text(info.OperativeSystem))
                            .Add("operative.system.crc", text(info.OperativeSystemCRC))
                            .Add("pld.version", text(info.PLDVersion))
                            .Text());
}

void DoGetLocalizationInfo(TAPIRequestsManager& Engine, const TAPICall&) {
  // The copy the main thread published after its last rebuild: it never changes while it is formatted here.
  const std::shared_ptr<const TGNULocaleInfos> infos = GNURetranslateManager().LocaleInfosSnapshot();
  const auto text = [&Engine](const QString& Value) { return APIQuoted(Engine, Value); };
  TAPIJSONArray list;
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
  APIAnswerData(Engine, TAPIJSONObject()
                            .Add("units.mode", APIInt(GetCurrentUnitsMode()))
                            .Add("locale.name", text(infos->LocaleName))
                            .Add("description", text(infos->Description))
                            .Add("list", list.Text())
                            .Text());
}
