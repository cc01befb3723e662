// "toolpath.data" over the project manager's stored tool path: one 29-byte record in base64 and raw, nothing while no
// complete path is stored, and modes outside the two refused with no bytes left behind.
#include "APIMachineTestSupport.h"

#include "vxAPITypes.h"

using namespace apitest;

class ToolPathData : public APIMachine {
 protected:
  void SetUp() override {
    Env.Services.CreateProjectManager = FakeProjectManagerFactory(Project);
    APIMachine::SetUp();
    ASSERT_NE(Project, nullptr);
  }

  FakeProjectManager* Project = nullptr;
};

TEST_F(ToolPathData, OneRecordInBothModes) {
  // A feed move to (1, 2, 3) in colour 0x00FF00: tag, three little-endian doubles, the colour.
  const QByteArray record = QByteArray::fromHex(
      "03"
      "000000000000f03f"
      "0000000000000040"
      "0000000000000840"
      "00ff0000");
  ASSERT_EQ(record.size(), 29);
  Project->StoreData = record;
  EXPECT_EQ(AskLine(R"({"get":"toolpath.data"})"), APIReplyFalse);  // no complete path stored (no ID)
  EXPECT_TRUE(Engine->ExtractResultRawData().isEmpty());

  Project->StoreID = QStringLiteral("{00000000-0000-4000-8000-000000000029}");
  const QString base64 = QString::fromLatin1(record.toBase64());
  EXPECT_EQ(AskLine(R"({"get":"toolpath.data"})"), R"({"res":{"data":")" + base64 + R"("}})");
  EXPECT_EQ(AskLine(R"({"get":"toolpath.data","mode":0})"), R"({"res":{"data":")" + base64 + R"("}})");
  EXPECT_TRUE(Engine->ExtractResultRawData().isEmpty());
  EXPECT_EQ(AskLine(R"({"get":"toolpath.data","mode":1})"), R"({"res":{"data_size":29}})");
  EXPECT_EQ(Engine->ExtractResultRawData(), record);
  EXPECT_TRUE(Engine->ExtractResultRawData().isEmpty());  // handed over once

  for (const char* request : {R"({"get":"toolpath.data","mode":2})", R"({"get":"toolpath.data","mode":-1})"}) {
    EXPECT_EQ(AskLine(QString::fromUtf8(request)), APIReplyFalse) << request;
    EXPECT_TRUE(Engine->ExtractResultRawData().isEmpty()) << request;
  }
}
