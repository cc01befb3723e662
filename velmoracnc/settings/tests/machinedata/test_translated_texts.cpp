// Texts with an Italian catalogue: the English template is translated first, then the values are put in; brackets
// and separators added by the program stay as they are.
#include "MachineDataTestUtils.h"
#include "vxAlarmsWarningsTexts.h"
#include "vxGNUGetTextUtils.h"
#include "vxNGCParameters.h"
#include "vxNGCTools.h"

#include <gtest/gtest.h>

using namespace machinedata_test;

namespace {

// Runs the text functions against a test catalogue and compares whole sentences. The catalogue
// folder and language belong to one process-wide instance, so the fixture remembers both before
// switching to Italian and puts them back afterwards; otherwise later tests in the same program
// would see translated texts. A text without a catalogue entry comes out in English.
class TranslatedTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    FOldFolder = DefaultInstance().DomainDirectory();
    FOldLocale = DefaultInstance().GetCurrentLocaleName();
    DefaultInstance().SetDomainDirectory(QStringLiteral(MACHINEDATA_CATALOGUE_DIR));
    DefaultInstance().UseLanguage(QStringLiteral("it"));
    // A fatal failure in SetUp skips the test body but still runs TearDown, so a missing catalogue
    // gives one clear message and the old settings return.
    ASSERT_EQ(_("INTP Error"), QStringLiteral("Errore INTP")) << "the test catalogue is not in use";
  }
  void TearDown() override {
    DefaultInstance().SetDomainDirectory(FOldFolder);
    DefaultInstance().UseLanguage(FOldLocale);
  }

  QString FOldFolder;
  QString FOldLocale;
};

}  // namespace

TEST_F(TranslatedTexts, AlarmsAndWarnings) {
  EXPECT_EQ(GetAlarmText(5, 0, 0), QStringLiteral("Finecorsa asse Y"));
  EXPECT_EQ(GetAlarmText(82, 0x00010000, 7), QStringLiteral("Errore INTP [0x00010000]: Dati fuori limite ( riga 7 )"));
  EXPECT_EQ(GetAlarmText(230, 0xab, 0), QStringLiteral("Azionamento Y, guasto del costruttore: ID=0, Codice=AB"));
  EXPECT_EQ(GetAlarmText(3, 0, 0), QStringLiteral("Limit swtich")) << "no translation: the English text";
  EXPECT_EQ(GetWarningText(12, 0, 0), QStringLiteral("[W0012] Avviso personalizzato 3 - [ Dal registro Modbus ]"));
  EXPECT_EQ(GetWarningText(99, 0, 0), QStringLiteral("[W0099] Avviso personalizzato"));
}

TEST_F(TranslatedTexts, ParameterDescriptionsInTheLanguageOfTheirTable) {
  TNGCParameters p;
  EXPECT_EQ(p.GetDescription(5001), QStringLiteral("Posizione TCP attuale X"));
  EXPECT_EQ(p.GetDescription(5413), QStringLiteral("Parametro 2 dell'utensile attuale")) << "translated, then filled";
  EXPECT_EQ(p.GetDescription(5742), QStringLiteral("Terzo valore letto con M166 o M167")) << "filled, then translated";
  EXPECT_EQ(p.GetDescription(5102), QStringLiteral("Codici G attivi - gruppo 02: G17, G18, G19"));
  // The descriptions are translated when the object builds its table. The existing object
  // therefore stays Italian after the switch, while a newly built one is English.
  DefaultInstance().UseLanguage(QStringLiteral("C"));
  EXPECT_EQ(p.GetDescription(5001), QStringLiteral("Posizione TCP attuale X")) << "kept from when the table was built";
  EXPECT_EQ(TNGCParameters().GetDescription(5001), QStringLiteral("Current TCP position X"));
}

TEST_F(TranslatedTexts, ToolSummaryAndTypeNames) {
  TNGCTools tools;
  AddTool(tools, 1, 1, 6, 50, ngctty_Drill);
  // Length and Point Angle have no entry in the catalogue, so they stay English between translated
  // labels, and the separator passes through unchanged.
  EXPECT_EQ(tools.GetToolInfoAsText(0, QStringLiteral("<BR>")),
            QStringLiteral("Tipo : Punta<BR>Diametro : 6.0 mm<BR>Length : 50.0 mm<BR>Point Angle : 0.0 mm"));
  EXPECT_EQ(tools.GetToolTypeName(0), QStringLiteral("Punta"));
}
