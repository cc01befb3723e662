// The board settings object as the board link's connect sequence and firmware update see it.
#pragma once

#include "vxBoardConnectionHost.h"
#include "vxControllerSettings.h"

#include <memory>

class TControllerSettingsLink final : public IControllerSettingsLink {
 public:
  // Works on Settings, which must outlive the link.
  explicit TControllerSettingsLink(TControllerSettings& Settings) : FSettings(&Settings) {}
  // Owns the object.
  explicit TControllerSettingsLink(std::unique_ptr<TControllerSettings> Owned)
      : FOwned(std::move(Owned)), FSettings(FOwned.get()) {}

  TControllerSettings& Settings() const { return *FSettings; }

  int32_t Version() const override { return FSettings->Version(); }
  uint32_t CRC32() const override { return FSettings->CRC32(); }
  TSymbolsState CheckSymbolsState(TTargetKyron* TargetKyron) const override {
    return FSettings->CheckSymbolsState(TargetKyron);
  }
  bool LoadFromTarget(TTargetKyron* TargetKyron, bool SilentMode) override {
    return FSettings->LoadFromTarget(TargetKyron, SilentMode);
  }
  bool SaveToTarget(TTargetKyron* TargetKyron) override { return FSettings->SaveToTarget(TargetKyron); }
  // Source must be a TControllerSettingsLink; anything else is ignored.
  void Assign(const IControllerSettingsLink& Source) override;
  void LoadDefaults() override { FSettings->LoadDefaults(); }
  bool SaveToFile(const QString& FileName) const override { return FSettings->SaveToFile(FileName); }
  std::unique_ptr<IControllerSettingsLink> CreateNew() const override;

 private:
  std::unique_ptr<TControllerSettings> FOwned;
  TControllerSettings* FSettings;
};
