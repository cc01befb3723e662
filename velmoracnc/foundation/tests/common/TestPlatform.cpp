// Linked into every test program: started by hand, a test program takes the Qt platform CTest gives it (offscreen,
// or the X platform for the tests that draw), so that no display and no QT_QPA_PLATFORM are needed. A platform set in
// the environment still wins.
#include <cstdlib>

namespace {

const bool kTestPlatformChosen = [] {
  const char* given = std::getenv("QT_QPA_PLATFORM");
  if (given == nullptr || *given == '\0') setenv("QT_QPA_PLATFORM", VX_TEST_QPA_PLATFORM, 1);
  return true;
}();

}  // namespace
