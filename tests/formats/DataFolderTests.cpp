/*
 * Tests how the data folder is located on disk. CaseInsensitivePath maps a relative path onto the
 * spelling actually present, piece by piece. LocalPaths reads a key from the [paths] section of an
 * ini-style file kept beside the program. QelData::Candidates builds an ordered list of folders
 * from an environment value, that file and the program folder's ancestors, and Find takes the
 * first folder holding the marker file. DataSearch::Look records every place it tried and what it
 * found there. Each test builds its folder tree inside a TempDir.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/Errors.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/DataSearch.h"
#include "formats/LocalPaths.h"
#include "formats/QelData.h"
#include "tests/fixtures/TempDir.h"

using namespace Qel::Formats;
using Qel::Tests::TempDir;
namespace fs = std::filesystem;

namespace {

std::string PathText(const fs::path& p) {
    return p.string();
}

// Builds the Surroundings passed to the search: the optional variable value, the program folder,
// and false for the flag that the test below sets to true to add install folders with drive
// letters.
QelData::Surroundings At(const fs::path& programFolder, std::optional<std::string> dataDir = std::nullopt) {
    return {std::move(dataDir), PathText(programFolder), false};
}

} // namespace

TEST(CaseInsensitivePath, ResolvesEachPieceToTheSpellingOnDisk) {
    TempDir dir;
    dir.Write("traverse/travsprt.bni", "x");
    dir.Write("MISC/QelFont.fti", "x");
    auto root = PathText(dir.Path());
    // Each existing piece is replaced by its on-disk spelling, so the result compares equal to a
    // path built from the spelling that was written.
    EXPECT_EQ(CaseInsensitivePath::Resolve(root, "TRAVERSE/TRAVSPRT.BNI"), PathText(dir.Path() / "traverse" / "travsprt.bni"));
    EXPECT_EQ(CaseInsensitivePath::Resolve(root, "misc/QELFONT.FTI"), PathText(dir.Path() / "MISC" / "QelFont.fti"));
    // Leading, doubled and backslash separators only split the pieces.
    EXPECT_EQ(CaseInsensitivePath::Resolve(root, "/Misc//qelfont.FTI"), PathText(dir.Path() / "MISC" / "QelFont.fti"));
    EXPECT_EQ(CaseInsensitivePath::Resolve(root, "\\misc\\qelfont.fti"), PathText(dir.Path() / "MISC" / "QelFont.fti"));
    // Once a piece is missing the rest keeps the caller's spelling.
    EXPECT_EQ(CaseInsensitivePath::Resolve(root, "STREAM/Stream.BNI"), PathText(dir.Path() / "STREAM" / "Stream.BNI"));
    // An empty relative path gives back the root unchanged.
    EXPECT_EQ(CaseInsensitivePath::Resolve(root, ""), root);
}

TEST(CaseInsensitivePath, ExactSpellingWinsOverTheFirstCaseInsensitiveOne) {
    TempDir dir;
    dir.MakeDir("Fall3d");
    dir.MakeDir("FALL3D");
    std::string firstEnumerated;
    // Which of two case variants the directory listing yields first is not fixed, so the test
    // reads it rather than assuming one.
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        firstEnumerated = entry.path().filename().string();
        break;
    }
    auto root = PathText(dir.Path());
    // Match returns the exact spelling when present, otherwise the first case-insensitive match in
    // listing order, otherwise the name as given; a missing parent folder also gives the name
    // back.
    EXPECT_EQ(CaseInsensitivePath::Match(root, "FALL3D"), "FALL3D");
    EXPECT_EQ(CaseInsensitivePath::Match(root, "Fall3d"), "Fall3d");
    EXPECT_EQ(CaseInsensitivePath::Match(root, "fall3d"), firstEnumerated);
    EXPECT_EQ(CaseInsensitivePath::Match(root, "other"), "other");
    EXPECT_EQ(CaseInsensitivePath::Match(PathText(dir.Path() / "absent"), "fall3d"), "fall3d");
}

TEST(LocalPaths, ParseReadsTheKeyOfThePathsSection) {
    struct Case {
        const char* what;
        std::string text;
        const char* expected;
    } cases[] = {
        {"plain", "[paths]\nqel=/games/qel\n", "/games/qel"},
        {"spaces and CRLF", "  [ paths ]  \r\n ; note\r\n# other\r\n\r\n  qel  =  /g/q  \r\n", "/g/q"},
        {"both keys", "[paths]\nbeta=/b\nqel=/q\n", "/q"},
        {"first match wins", "[paths]\nqel=/first\nqel=/second\n", "/first"},
        {"value keeps later =", "[paths]\nqel=/a=b\n", "/a=b"},
        {"before any section", "qel=/x\n[paths]\n", ""},
        {"section with a capital", "[Paths]\nqel=/x\n", ""},
        {"key with a capital", "[paths]\nQEL=/x\n", ""},
        {"other section after", "[paths]\n[other]\nqel=/x\n", ""},
        {"commented", "[paths]\n;qel=/x\n#qel=/y\n", ""},
        {"line without =", "[paths]\nqel\nqel=/z", "/z"},
        {"quoted", "[paths]\nqel=\"C:\\\\Games\\\\QEL\"\n", "C:\\Games\\QEL"},
        {"escaped quote", "[paths]\nqel=\"say \\\"hi\\\"\"\n", "say \"hi\""},
        {"unquoted keeps doubles", "[paths]\nqel=C:\\\\Games\n", "C:\\\\Games"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LocalPaths::Parse(c.text, "qel"), c.expected) << c.what;
}

TEST(LocalPaths, UnquoteLeavesUnbalancedQuotes) {
    // A value is unquoted only when it starts and ends with a quote and has at least two
    // characters; a lone or unclosed quote comes back as is, and outside quotes a backslash is
    // kept.
    EXPECT_EQ(LocalPaths::Unquote("\""), "\"");
    EXPECT_EQ(LocalPaths::Unquote("\"open"), "\"open");
    EXPECT_EQ(LocalPaths::Unquote("\"\""), "");
    EXPECT_EQ(LocalPaths::Unquote("a\\\"b"), "a\\\"b");
}

TEST(LocalPaths, GetReadsTheFileBesideTheProgramSkippingAByteOrderMark) {
    TempDir dir;
    // Get reads LocalPaths::FileName in the given folder; a missing file gives an empty string,
    // not an error.
    EXPECT_EQ(LocalPaths::Get("qel", PathText(dir.Path())), ""); // no file
    dir.Write(LocalPaths::FileName, "\xEF\xBB\xBF[paths]\r\nqel = \"/data/q\"\r\nbeta=/data/b\r\n");
    EXPECT_EQ(LocalPaths::Get("qel", PathText(dir.Path())), "/data/q");
    EXPECT_EQ(LocalPaths::Get("beta", PathText(dir.Path())), "/data/b");
    // This file holds a section line but no key, so the empty result below comes from the missing
    // key.
    dir.Write(LocalPaths::FileName, "\xEF\xBB\xBF[paths]\n"); // a BOM before the section line
    EXPECT_EQ(LocalPaths::Get("qel", PathText(dir.Path())), "");
}

TEST(QelData, CandidatesComeInSearchOrder) {
    TempDir dir;
    auto program = dir.Path() / "a" / "b";
    fs::create_directories(program);
    dir.Write("a/b/qel_paths.cfg", "[paths]\nqel=/from/file\n");
    // The search order is the variable's value, then the paths-file value, then the program folder
    // and each of its parents up to the filesystem root.
    auto candidates = QelData::Candidates(At(program, "/from/env"));
    std::vector<std::string> expected{"/from/env", "/from/file"};
    // parent_path returns the same path only at the root, which ends the loop.
    for (fs::path p = program;; p = p.parent_path()) {
        expected.push_back(PathText(p));
        if (p.parent_path() == p) break;
    }
    EXPECT_EQ(candidates, expected);
    EXPECT_EQ(expected.back(), PathText(dir.Path().root_path()));

    // Empty values add nothing; install folders with drive letters only where they mean one.
    dir.Write("a/b/qel_paths.cfg", "[paths]\nqel=\n");
    // With the flag set, the empty variable and the empty paths value add no entries, and three
    // fixed install folders follow the ancestors.
    auto windows = QelData::Candidates({std::string(), PathText(program), true});
    // Dropping the first two entries leaves only the program folder and its ancestors.
    expected.erase(expected.begin(), expected.begin() + 2);
    ASSERT_EQ(windows.size(), expected.size() + 3);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), windows.begin()));
    EXPECT_EQ(windows[windows.size() - 3], "C:/GOG Games/QEL");
    EXPECT_EQ(windows[windows.size() - 2], "C:/Program Files (x86)/GOG Galaxy/Games/QEL");
    EXPECT_EQ(windows.back(), "C:/Program Files (x86)/Steam/steamapps/common/QEL");
    // With the flag false and no variable, the list is the ancestors alone.
    EXPECT_EQ(QelData::Candidates(At(program)), expected);
}

TEST(QelData, FindTakesTheFirstFolderWithTheMarker) {
    TempDir dir;
    auto program = dir.Path() / "install" / "bin";
    fs::create_directories(program);
    dir.MakeDir("empty");
    // Several places hold the marker file in different letter cases. The assertions show that the
    // earliest source in search order wins and that the marker is matched case-insensitively.
    dir.Write("viafile/TRAVERSE/TRAVSPRT.BNI", "x");
    dir.Write("install/traverse/travsprt.bni", "x"); // a parent of the program, in lower case
    auto env = PathText(dir.Path() / "viaenv");
    dir.Write("viaenv/Traverse/TravSprt.bni", "x");

    // The variable wins when it holds the data, exactly as given.
    EXPECT_EQ(QelData::Find(At(program, env + "/"))->Root, env + "/");
    // A variable without the data, or an empty one, falls through to the paths file...
    dir.Write("install/bin/qel_paths.cfg", "[paths]\nqel=\"" + PathText(dir.Path() / "viafile") + "\"\n");
    EXPECT_EQ(QelData::Find(At(program, PathText(dir.Path() / "empty")))->Root, PathText(dir.Path() / "viafile"));
    EXPECT_EQ(QelData::Find(At(program, ""))->Root, PathText(dir.Path() / "viafile"));
    // ...and past a paths file naming a folder without the data to the program's parents.
    dir.Write("install/bin/qel_paths.cfg", "[paths]\nqel=" + PathText(dir.Path() / "empty") + "\n");
    // The variable and the file both miss here, so the walk up from install/bin finds the
    // lower-case traverse folder inside install.
    auto found = QelData::Find(At(program, PathText(dir.Path() / "missing")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Root, PathText(dir.Path() / "install"));
    // Root is the folder, not the marker's path; callers resolve file names against it.
    EXPECT_EQ(CaseInsensitivePath::Resolve(found->Root, QelData::MarkerFile),
              PathText(dir.Path() / "install" / "traverse" / "travsprt.bni"));
}

TEST(QelData, FindYieldsNoneWithoutData) {
    TempDir dir;
    auto program = dir.Path() / "bin";
    fs::create_directories(program);
    dir.Write("TRAVERSE/OTHER.BNI", "x");
    // A directory with the marker's name does not count, so the search needs a regular file.
    dir.MakeDir("bin/TRAVERSE/TRAVSPRT.BNI"); // a folder of that name is not the file
    EXPECT_FALSE(QelData::Find(At(program)));
    // A variable naming a missing folder falls through and still finds nothing.
    EXPECT_FALSE(QelData::Find(At(program, PathText(dir.Path() / "nowhere"))));
}

TEST(QelData, UnreadablePathsFileIsAnError) {
    TempDir dir;
    dir.MakeDir("bin/qel_paths.cfg"); // exists, but cannot be read as a file
    // A paths file that exists but cannot be read is an IoError, whereas a missing file is simply
    // skipped.
    EXPECT_THROW(QelData::Find(At(dir.Path() / "bin")), Qel::Engine::IoError);
}

TEST(QelData, LookRecordsEveryPlaceInOrderWithWhatItFound) {
    using Finding = DataSearch::Finding;
    TempDir dir;
    auto program = dir.Path() / "a" / "b";
    fs::create_directories(program);
    dir.MakeDir("nodata");
    const std::string cfg = S(program / LocalPaths::FileName);
    // Each case sets the variable and the paths file. The places after the lead are the program
    // folder and each ancestor, all NoMarker, since nothing in this tree holds the data.
    struct Case {
        const char* What;
        std::optional<std::string> Variable;
        std::optional<std::string> PathsFile; // its text; none: no file
        std::vector<DataSearch::Place> Lead;     // the places before the program's folder
    };
    const std::string nodata = S(dir.Path() / "nodata"), gone = S(dir.Path() / "gone");
    // A Place holds folder, source label and finding. An unset variable, or a file giving no
    // value, is recorded with an empty folder. A value taken from the file is labelled "qel in"
    // followed by the file's path.
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt,
         {{"", "QEL_DATA_DIR", Finding::Unset}, {"", cfg, Finding::NoPathsFile}}},
        {"empty variable, file without the key", "", "[paths]\nbeta=/b\n",
         {{"", "QEL_DATA_DIR", Finding::Unset}, {"", cfg, Finding::NoPathsKey}}},
        {"both name folders without the data", nodata, "[paths]\nqel=" + gone + "\n",
         {{nodata, "QEL_DATA_DIR", Finding::NoMarker}, {gone, "qel in " + cfg, Finding::NoFolder}}},
    };
    for (const Case& c : cases) {
        std::error_code error;
        // Clears the previous case's file; the error_code overload keeps a missing file from
        // throwing.
        fs::remove(cfg, error);
        if (c.PathsFile) dir.Write("a/b/qel_paths.cfg", *c.PathsFile);
        DataSearch search = DataSearch::Look({c.Variable, S(program), false});
        EXPECT_FALSE(search.Found) << c.What;
        std::vector<DataSearch::Place> expected = c.Lead;
        expected.push_back({S(program), "the program's folder", Finding::NoMarker});
        // The program folder gets its own label, and only its parents are labelled as above it.
        for (fs::path p = program; p.parent_path() != p;) {
            p = p.parent_path();
            expected.push_back({S(p), "above the program's folder", Finding::NoMarker});
        }
        EXPECT_EQ(search.Places, expected) << c.What;
        // The candidates tested are the search's own list.
        std::vector<std::string> tested;
        // Places that named no folder have an empty Folder, so skipping them must reproduce
        // Candidates exactly.
        for (const auto& place : search.Places)
            if (!place.Folder.empty()) tested.push_back(place.Folder);
        EXPECT_EQ(tested, QelData::Candidates({c.Variable, S(program), false})) << c.What;
    }
}

TEST(QelData, LookStopsAtTheDataFolder) {
    using Finding = DataSearch::Finding;
    TempDir dir;
    auto program = dir.Path() / "install" / "bin";
    fs::create_directories(program);
    dir.Write("install/TRAVERSE/TRAVSPRT.BNI", "x");
    DataSearch search = DataSearch::Look(At(program, S(dir.Path() / "gone")));
    ASSERT_TRUE(search.Found);
    EXPECT_EQ(search.Found->Root, S(dir.Path() / "install"));
    // The search stops at the first folder holding the data. The missing variable folder is
    // NoFolder, the absent file is NoPathsFile, bin is NoMarker and install is Data, and no places
    // follow it.
    const std::vector<DataSearch::Place> expected = {
        {S(dir.Path() / "gone"), "QEL_DATA_DIR", Finding::NoFolder},
        {"", S(program / LocalPaths::FileName), Finding::NoPathsFile},
        {S(program), "the program's folder", Finding::NoMarker},
        {S(dir.Path() / "install"), "above the program's folder", Finding::Data},
    };
    EXPECT_EQ(search.Places, expected);
}
