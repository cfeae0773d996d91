// The main of every test program. CTest runs one process a test suite; a suite whose every
// selected test skipped itself (no SDL3, say) ends with 77, which CTest reports as skipped.
// A real-device suite (its name ends in "Sdl") that ran some of its tests and skipped others
// had a device and could not get it again: that hides a fault, so the program fails. With
// QEL_REAL_DEVICE=1 (scripts/test sets it once SDL3 and a screen are there) a real-device suite
// that skips any test fails too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result != 0) return result;
    const char* promised = std::getenv("QEL_REAL_DEVICE");
    const bool device = promised != nullptr && std::string_view(promised) == "1";
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    bool failed = false;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        if (!std::string_view(suite.name()).ends_with("Sdl")) continue;
        const int skipped = suite.skipped_test_count();
        if (skipped == 0) continue;
        if (device) {
            std::cerr << suite.name() << ": " << skipped << " of " << suite.test_to_run_count()
                      << " tests skipped where SDL3 and a screen were provided (QEL_REAL_DEVICE=1)\n";
            failed = true;
        } else if (skipped < suite.test_to_run_count()) {
            std::cerr << suite.name() << ": " << skipped << " of " << suite.test_to_run_count()
                      << " tests skipped on a machine where the others found the device\n";
            failed = true;
        }
    }
    if (failed) return 1;
    const int selected = unit.test_to_run_count();
    if (selected > 0 && unit.skipped_test_count() == selected) return 77;
    return 0;
}
