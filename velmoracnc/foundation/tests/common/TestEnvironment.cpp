// Linked into every test program: started by hand, a test program takes the environment CTest gives it (the Qt
// platform, offscreen or X for the tests that draw; the source and build folders; the programs it starts, such as the
// board emulator), so that it runs without setting any of them. A variable set in the environment still wins.
#include <cstdlib>
#include <iterator>

#include "vx_test_environment.h"  // generated per test program: kTestEnvironment, {name, value} pairs

namespace {

const bool kTestEnvironmentSet = [] {
  // From the last entry: a test's own value for a variable comes after the common one, and wins as in CTest.
  for (auto entry = std::rbegin(kTestEnvironment); entry != std::rend(kTestEnvironment); ++entry) {
    const char* given = std::getenv(entry->first);
    if (given == nullptr || *given == '\0') setenv(entry->first, entry->second, 1);
  }
  return true;
}();

}  // namespace
