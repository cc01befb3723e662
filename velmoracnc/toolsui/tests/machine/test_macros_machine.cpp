// A macro the macros manager enciphered runs on the board as its source does: the call prefers the ".ngx" file.
#include "ToolsMachine.h"

#include "vxMacrosEncryption.h"

#include <QFile>

namespace toolstest {
namespace {

using MacrosOnTheBoard = ToolsMachine;

TEST_F(MacrosOnTheBoard, AnEncipheredMacroRunsAsItsSource) {
  // Comments and blanks that the compaction drops, a parameter and arithmetic the compiler must still read.
  ASSERT_TRUE(WriteMacro(QStringLiteral("go_to_corner.ngc"),
                         "( corner of the part )\r\n#1 = 12\r\nG90 G0 X[#1] Y[#1 - 5] ; the far corner\r\nM99\r\n"));
  const QString source = M().MachineMacrosPath() + QStringLiteral("go_to_corner.ngc");
  ASSERT_EQ(EncryptMacroFile(source, true), mer_Done);
  ASSERT_TRUE(QFile::remove(source));  // only the enciphered macro is left to run
  const QString call = M().GetMacroG65CallCode(QStringLiteral("go_to_corner"));
  ASSERT_EQ(call, QStringLiteral("G65 P\"go_to_corner.ngx\""));

  ASSERT_TRUE(Until([&]() { return MDIReady(); }));
  ASSERT_TRUE(M().ExecuteMDI(call));
  ASSERT_TRUE(Until([&]() { return Monitor().TCPPosition(0) == 12000 && Monitor().TCPPosition(1) == 7000; }, 10000))
      << Monitor().TCPPosition(0) << " " << Monitor().TCPPosition(1);
}

}  // namespace
}  // namespace toolstest
