// A language switch while the board settings window is open rebuilds its tree, captions and choice lists in the new
// language and keeps the page shown and every selection.
#include "SettingsWindowTestSupport.h"
#include "vxGNUGetTextUtils.h"

#include <QLabel>
#include <QTreeWidget>

namespace {

void SwitchLanguage(const QString& Locale) {
  GNURetranslateManager().ChangeCurrentLanguage(Locale);
  GNURetranslateManager().Retranslate();
}

}  // namespace

TEST_F(SettingsWindow, LanguageSwitchKeepsPageAndSelections) {
  const QString oldFolder = DefaultInstance().DomainDirectory();
  const QString oldLocale = DefaultInstance().GetCurrentLocaleName();
  DefaultInstance().SetDomainDirectory(QStringLiteral(VX_SETTINGSUI_CATALOGUES));
  Open();
  Frame().SelectPage(sp_Gantries);
  Choose("Gantry1Mode", 2);
  Choose("Gantry1DigitalOutNum", 5);
  struct TLanguage {
    const char* Locale;
    const char* Page;
    const char* Mode;
    const char* NoOutput;
    const char* Caption;
  };
  const TLanguage languages[] = {
      {"it", "Portali", "Usa il controllo del motore slave", "Nessuno", "Modo portale"},
      {"de", "Portale", "Slave-Motorsteuerung verwenden", "Keiner", "Portalmodus"},
      {"en", "Gantries", "Use slave motor control", "None", "Gantry mode"},
  };
  for (const TLanguage& l : languages) {
    SCOPED_TRACE(l.Locale);
    SwitchLanguage(l.Locale);
    auto* tree = Control<QTreeWidget>("PanelsView");
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), l.Page);
    EXPECT_EQ(Frame().NodeIndex(), sp_Gantries);
    EXPECT_TRUE(Control<QWidget>("GantriesPanel")->isVisibleTo(&Frame()));
    EXPECT_EQ(Control<QComboBox>("Gantry1Mode")->currentText(), l.Mode);
    EXPECT_EQ(Control<QComboBox>("Gantry1DigitalOutNum")->currentIndex(), 5);
    EXPECT_EQ(Control<QComboBox>("Gantry2DigitalOutNum")->itemText(0), l.NoOutput);
    EXPECT_EQ(Control<QLabel>("Gantry1ModeLabel")->text(), l.Caption);
    // The choices still hold their items: the page shows what the copy holds.
    EXPECT_EQ(View->Settings().GetValueByName("Gantry1Mode"), 2);
    EXPECT_EQ(View->Settings().GetValueByName("Gantry1DigitalOutNum"), 5);
  }
  DefaultInstance().SetDomainDirectory(oldFolder);
  DefaultInstance().UseLanguage(oldLocale);
}
