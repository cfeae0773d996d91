/*
 * Checks WriteFileAtomic, which writes through a .tmp file beside the target. A second write
 * replaces the content and leaves no .tmp behind. When the .tmp path is blocked, the write throws
 * IoError and the old content stays. ReadAllBytes of a missing file also throws IoError.
 */
#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

using namespace Qel::Engine;

TEST(AtomicFile, ReplacesThroughTmpAndLeavesNoTmpBehind) {
    Qel::Tests::TempDir dir;
    auto path = dir.Path() / "settings.cfg";
    WriteFileAtomic(path, std::string_view("a=1\n"));
    WriteFileAtomic(path, std::string_view("a=2\n"));
    EXPECT_EQ(ReadAllText(path), "a=2\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "settings.cfg.tmp"));
}

TEST(AtomicFile, FailureLeavesTheTargetAsItWas) {
    Qel::Tests::TempDir dir;
    auto path = dir.Path() / "kept.txt";
    WriteFileAtomic(path, std::string_view("old"));
    // A folder where the temporary file should go makes the write fail.
    std::filesystem::create_directory(dir.Path() / "kept.txt.tmp");
    EXPECT_THROW(WriteFileAtomic(path, std::string_view("new")), IoError);
    EXPECT_EQ(ReadAllText(path), "old");
    EXPECT_THROW(ReadAllBytes(dir.Path() / "missing"), IoError);
}
