// The main of every test program. CTest runs one process a test suite; a suite whose every
// selected test skipped itself (no SDL3, say) ends with 77, which CTest reports as skipped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result != 0) return result;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    const int selected = unit.test_to_run_count();
    if (selected > 0 && unit.skipped_test_count() == selected) return 77;
    return 0;
}
