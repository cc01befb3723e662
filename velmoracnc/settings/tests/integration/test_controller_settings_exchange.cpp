// The whole board settings set read from and written to the board emulator through the SYS_DATA.Command handshake.
#include "EmulatedBoardTest.h"
#include "vxControllerSettings.h"
#include "vxDialogUtils.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Records the boxes instead of showing them.
class RecordingBoxes : public IMessageBoxHost {
 public:
  RecordingBoxes() { SetMessageBoxHost(this); }
  ~RecordingBoxes() override { SetMessageBoxHost(nullptr); }
  int32_t ShowCustomMessage(const TCustomMessageRequest&) override { return CustomMessageCancelled; }
  void ShowErrorMessage(const TErrorMessageRequest& Request) override {
    std::lock_guard<std::mutex> lock(FLock);
    Titles << Request.Title;
  }
  QStringList TakeTitles() {
    std::lock_guard<std::mutex> lock(FLock);
    QStringList t = Titles;
    Titles.clear();
    return t;
  }

 private:
  std::mutex FLock;
  QStringList Titles;
};

struct WithRecordedBoxes {
  RecordingBoxes Boxes;
};

// The boxes are recorded from before the board object exists until after it is gone.
class ControllerSettingsExchange : public WithRecordedBoxes, public EmulatedBoardTest {
 protected:
  QJsonObject Control(const char* Json) {
    const QJsonObject reply = Emu.Control(QJsonDocument::fromJson(Json).object());
    EXPECT_TRUE(reply.value("ok").toBool()) << Json << " -> " << QJsonDocument(reply).toJson().toStdString();
    return reply;
  }
  // The handshake value as the board holds it now.
  int BoardCommand() { return Control(R"({"cmd":"status"})").value("settings").toObject().value("command").toInt(-1); }
  uint32_t BoardCrc() { return uint32_t(Control(R"({"cmd":"settings","op":"get"})").value("crc").toInteger()); }
  QJsonObject BoardItems() { return Control(R"({"cmd":"settings","op":"get"})").value("items").toObject(); }
};

TEST_F(ControllerSettingsExchange, WrittenSetIsStoredWithTheBoardWidthsAndReadsBackAligned) {
  Connect();
  TControllerSettings s;
  int byteItem = -1, flagItem = -1;
  for (int i = 0; i < s.Count() && (byteItem < 0 || flagItem < 0); ++i) {
    const char size = s.GetInfo(i)->Size.toLatin1();
    if (size == 'B' && byteItem < 0) byteItem = i;
    if (size == 'F' && flagItem < 0) flagItem = i;
  }
  ASSERT_GE(byteItem, 0);
  ASSERT_GE(flagItem, 0);
  s.SetValue(byteItem, 200);
  s.SetValue(flagItem, 5);
  s.SetValueByName(u"XPulse", 4321);
  s.SetAUXParameters(2, -17);
  s.SetPLCParameters(0, 12.5);
  s.SetAdvancedParameters(s.AdvancedParametersCount() - 1, -3.25);
  s.SetScanLaserLinearizationPs(1, 123456);

  ASSERT_TRUE(s.SaveToTarget(&Target));
  EXPECT_EQ(BoardCommand(), 0);
  const QJsonObject items = BoardItems();
  EXPECT_EQ(items.value(s.GetInfo(byteItem)->Name).toInt(), -56);
  EXPECT_EQ(items.value(s.GetInfo(flagItem)->Name).toInt(), 1);
  EXPECT_EQ(items.value("XPulse").toInt(), 4321);
  // The panel still holds 200 and 5: not aligned until the board's set is read back.
  EXPECT_EQ(s.CheckSymbolsState(&Target), symsNotAligned);

  TControllerSettings back;
  ASSERT_TRUE(back.LoadFromTarget(&Target, false));
  EXPECT_EQ(BoardCommand(), 0);
  EXPECT_EQ(back.GetValue(byteItem), -56);
  EXPECT_EQ(back.GetValue(flagItem), 1);
  EXPECT_EQ(back.GetValueByName(u"XPulse"), 4321);
  EXPECT_EQ(back.GetAUXParameters(2), -17);
  EXPECT_DOUBLE_EQ(back.GetPLCParameters(0), 12.5);
  EXPECT_DOUBLE_EQ(back.GetAdvancedParameters(back.AdvancedParametersCount() - 1), -3.25);
  EXPECT_EQ(back.GetScanLaserLinearizationPs(1), 123456);
  EXPECT_EQ(back.CheckSymbolsState(&Target), symsAligned);
  EXPECT_EQ(back.CRC32(), BoardCrc());
  EXPECT_TRUE(Boxes.TakeTitles().isEmpty());
}

TEST_F(ControllerSettingsExchange, BoardOfAnotherInterfaceLevel) {
  Connect({QStringLiteral("--interface-level=15")});
  TControllerSettings s;
  s.SetValueByName(u"XPulse", 777);
  // A newer board is refused before the handshake is touched; the object keeps its values.
  EXPECT_FALSE(s.LoadFromTarget(&Target, true));
  EXPECT_EQ(s.GetValueByName(u"XPulse"), 777);
  EXPECT_TRUE(Boxes.TakeTitles().isEmpty());  // silent
  EXPECT_FALSE(s.SaveToTarget(&Target));
  EXPECT_EQ(Boxes.TakeTitles(), QStringList{"Error during settings write"});
  const QJsonArray writes = Control(R"({"cmd":"records","kind":"write"})").value("records").toArray();
  for (const QJsonValue& w : writes) EXPECT_NE(w.toObject().value("symbol").toString(), "SYS_DATA.Command");
}

TEST_F(ControllerSettingsExchange, OlderBoardIsReadWithItsTableAndConverted) {
  Connect({QStringLiteral("--interface-level=13")});
  TControllerSettings s;
  ASSERT_TRUE(s.LoadFromTarget(&Target, false)) << Boxes.TakeTitles().join(",").toStdString();
  EXPECT_EQ(s.Version(), 14);
  EXPECT_EQ(BoardCommand(), 0);
  // A version-14 object is never written to a level-13 board.
  EXPECT_FALSE(s.SaveToTarget(&Target));
}

// A transfer that fails after its first handshake write releases the handshake at once, so the next transfer runs,
// and a write broken off half-way never becomes the board's set.
TEST_F(ControllerSettingsExchange, FailedTransfersReleaseTheHandshakeAndKeepTheBoardSet) {
  Connect();
  const uint32_t crcBefore = BoardCrc();
  TControllerSettings s;
  s.SetValueByName(u"XPulse", 999);

  Control(R"({"cmd":"fault","name":"fail_writes","symbol":"SYS_EDIT.XPulse"})");
  EXPECT_FALSE(s.SaveToTarget(&Target));
  EXPECT_EQ(Boxes.TakeTitles(), QStringList{"Error during settings write"});
  Control(R"({"cmd":"fault","op":"clear"})");
  EXPECT_EQ(BoardCommand(), 0);
  EXPECT_EQ(BoardCrc(), crcBefore);

  Control(R"({"cmd":"fault","name":"settings_never_ready","count":1})");
  TControllerSettings read;
  read.SetValueByName(u"XPulse", 555);
  EXPECT_FALSE(read.LoadFromTarget(&Target, false));
  EXPECT_EQ(read.GetValueByName(u"XPulse"), 555);
  EXPECT_EQ(Boxes.TakeTitles(), QStringList{"Error during data LOAD"});
  Control(R"({"cmd":"fault","op":"clear"})");
  EXPECT_EQ(BoardCommand(), 0);

  // Both sides go on at once.
  ASSERT_TRUE(s.SaveToTarget(&Target));
  EXPECT_EQ(s.CRC32(), BoardCrc());
  ASSERT_TRUE(read.LoadFromTarget(&Target, true));
  EXPECT_EQ(read.GetValueByName(u"XPulse"), 999);
}

TEST_F(ControllerSettingsExchange, BoardThatNeverGoesIdleIsNotAsked) {
  Connect();
  Control(R"({"cmd":"fault","name":"settings_never_zero"})");
  TControllerSettings s;
  EXPECT_FALSE(s.LoadFromTarget(&Target, true));
  const QJsonArray writes = Control(R"({"cmd":"records","kind":"write"})").value("records").toArray();
  for (const QJsonValue& w : writes) EXPECT_NE(w.toObject().value("symbol").toString(), "SYS_DATA.Command");
}

}  // namespace
