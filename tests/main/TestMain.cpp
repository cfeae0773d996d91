// The main of every test program. CTest runs one process a test suite; a suite whose every
// selected test skipped itself (no SDL3, say) ends with 77, which CTest reports as skipped.
// A real-device suite (its name ends in "Sdl") that ran some of its tests and skipped others
// had a device and could not get it again: that hides a fault, so the program fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result != 0) return result;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    const int selected = unit.test_to_run_count();
    if (selected > 0 && unit.skipped_test_count() == selected) return 77;
    bool partly = false;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        if (!std::string_view(suite.name()).ends_with("Sdl")) continue;
        if (suite.skipped_test_count() > 0 && suite.skipped_test_count() < suite.test_to_run_count()) {
            std::cerr << suite.name() << ": " << suite.skipped_test_count() << " of " << suite.test_to_run_count()
                      << " tests skipped on a machine where the others found the device\n";
            partly = true;
        }
    }
    return partly ? 1 : 0;
}
