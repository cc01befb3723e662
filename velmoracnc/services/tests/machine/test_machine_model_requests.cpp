// "vm.geometry.info" get and set against the machine model of a 3D scene frame attached to the project manager: parts
// found by name in group order, the cleared record for an unknown name, single-precision values widened, edits read
// back, the batch's partial effect when a later element names no part, and no change (the model not marked modified)
// when every value stays.
#include "APIMachineTestSupport.h"

#include "MeshFileWriters.h"
#include "TestCommon.h"
#include "vxAPITypes.h"
#include "vxGLSceneFrame.h"
#include "vxProjectManager.h"
#include "vxProjectManagerLink.h"
#include "vxVMManager.h"

#include <QJsonArray>
#include <QTemporaryDir>

using namespace apitest;

namespace {

// A fixed part with a quote in its name and a scale of 0.1, a fixed part on a second mesh, and a part of the X group.
constexpr const char* kMachine = R"(<?xml version="1.0" encoding="utf-8"?>
<virtual_machine version="1">
  <fixed x="0" y="0" z="0">
    <part file="cube.stl" name="Bed &quot;B&quot;" x="1.5" y="-2" z="0.25" color="336699" scale="0.1" visible="true" edges_angle="30" edges_visible="true"/>
    <part file="cube.stl" name="Table" x="0" y="0" z="0" color="808080" scale="1" visible="true" edges_angle="25" edges_visible="false"/>
  </fixed>
  <axis_x slave_of="x" x="0" y="0" z="0">
    <part file="cube.stl" name="Carriage" x="10" y="0" z="0" color="FF0000" scale="2" visible="false" edges_angle="25" edges_visible="false"/>
  </axis_x>
</virtual_machine>
)";

}  // namespace

class MachineModelRequests : public APIMachine {
 protected:
  void SetUp() override {
    APIMachine::SetUp();
    ASSERT_TRUE(Dir.isValid());
    ASSERT_TRUE(WriteBytes(Dir.filePath("cube.stl"), BinarySTL(CubeTriangles(10))));
    ASSERT_TRUE(WriteBytes(Dir.filePath("vm.xml"), kMachine));
    Frame = std::make_unique<TGLSceneFrame>();
    Frame->LoadMachine(Dir.filePath("vm.xml"));
    ASSERT_TRUE(Frame->VMManager().MachineAvailable());
  }
  void TearDown() override {
    APIMachine::TearDown();  // the project manager goes before the frame it holds
    Frame.reset();
  }
  void Attach() {
    auto* link = dynamic_cast<TProjectManagerLink*>(M().ProjectManager());
    ASSERT_NE(link, nullptr);
    link->ProjectManager().SetGLSceneFrame(Frame.get());
  }

  QTemporaryDir Dir;
  std::unique_ptr<TGLSceneFrame> Frame;
};

TEST_F(MachineModelRequests, WithoutAnAttachedSceneBothAnswerFalse) {
  EXPECT_EQ(AskLine(R"({"get":"vm.geometry.info","name":["Table"]})"), APIReplyFalse);
  EXPECT_EQ(AskLine(R"({"set":"vm.geometry.info","data":[{"name":"Table","x":1}]})"), APIReplyFalse);
}

TEST_F(MachineModelRequests, PartsByNameAndTheClearedRecordForAnUnknownName) {
  Attach();
  EXPECT_EQ(AskLine(R"({"get":"vm.geometry.info","name":["Bed \"B\"","Nothing",5,"Carriage"]})"),
            QStringLiteral(R"({"res":[)"
                           R"({"name":"Bed \"B\"","x":1.5,"y":-2,"z":0.25,"color":%1,"scale":0.100000001490116,)"
                           R"("visible":true,"edges.angle":30,"edges.visible":true},)"
                           R"({"name":"","x":0,"y":0,"z":0,"color":8421504,"scale":1,"visible":true,"edges.angle":25,)"
                           R"("edges.visible":false},)"
                           R"({"name":"","x":0,"y":0,"z":0,"color":8421504,"scale":1,"visible":true,"edges.angle":25,)"
                           R"("edges.visible":false},)"
                           R"({"name":"Carriage","x":10,"y":0,"z":0,"color":%2,"scale":2,"visible":false,)"
                           R"("edges.angle":25,"edges.visible":false}]})")
                .arg(Frame->VMManager().MachinePartsList().Find(QStringLiteral("Bed \"B\""))->Color)
                .arg(Frame->VMManager().MachinePartsList().Find(QStringLiteral("Carriage"))->Color));
  for (const char* request : {R"({"get":"vm.geometry.info","name":"Table"})", R"({"get":"vm.geometry.info","name":[]})",
                              R"({"get":"vm.geometry.info"})"})
    EXPECT_EQ(AskLine(QString::fromUtf8(request)), APIReplyFalse) << request;
}

TEST_F(MachineModelRequests, SetChangesTheGivenValuesInOrderAndStopsAtAnUnknownName) {
  Attach();
  TVMManager& vm = Frame->VMManager();
  // Values equal to the current ones touch nothing.
  EXPECT_EQ(Ask(R"({"set":"vm.geometry.info","data":[{"name":"Table","x":0,"scale":1,"edges.visible":false}]})"), true);
  EXPECT_FALSE(vm.Modified());

  EXPECT_EQ(Ask(R"({"set":"vm.geometry.info","data":[{"x":99},{"name":"Table","x":-4.5,"color":255,"scale":0.5,)"
                R"("visible":false,"edges.angle":40,"edges.visible":true}]})"),
            true);
  EXPECT_TRUE(vm.Modified());
  EXPECT_EQ(AskLine(R"({"get":"vm.geometry.info","name":["Table"]})"),
            R"({"res":[{"name":"Table","x":-4.5,"y":0,"z":0,"color":255,"scale":0.5,"visible":false,"edges.angle":40,)"
            R"("edges.visible":true}]})");

  // The part before the unknown name keeps its change; the one after it is not reached.
  EXPECT_EQ(Ask(R"({"set":"vm.geometry.info","data":[{"name":"Carriage","y":7},{"name":"Nothing","x":1},)"
                R"({"name":"Table","x":3}]})"),
            false);
  EXPECT_EQ(vm.MachinePartsList().Find(QStringLiteral("Carriage"))->Y, 7);
  EXPECT_EQ(vm.MachinePartsList().Find(QStringLiteral("Table"))->X, -4.5);
  EXPECT_EQ(vm.UpdateCount(), 0);  // every batch closed, the failed one included

  for (const char* request : {R"({"set":"vm.geometry.info","data":{"name":"Table"}})",
                              R"({"set":"vm.geometry.info","data":[]})", R"({"set":"vm.geometry.info"})"})
    EXPECT_EQ(AskLine(QString::fromUtf8(request)), APIReplyFalse) << request;
}
