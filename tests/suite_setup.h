#pragma once
// The shared setup of a test suite (a simulated school, a speech daemon) run once for the suite.
// googletest reports the tests of a suite whose SetUpTestSuite threw as "[  SKIPPED ]" and CTest
// then counts them as skipped; a setup that cannot run ends the test program instead, with its
// reason, so that every test of it fails.
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace kavel::test {

template <class Setup>
void suiteSetupOrExit(Setup&& setup) noexcept {
  try {
    setup();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "The test suite's shared setup failed: %s\n", e.what());
    std::fflush(stderr);
    std::_Exit(1);
  }
}

}  // namespace kavel::test
