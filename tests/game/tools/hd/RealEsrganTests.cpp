/*
 * Exercises the RealEsrgan wrapper against a fake upscaler program whose path comes from
 * QEL_FAKE_UPSCALER. The tests install it from a local HTTP server, a file URL or a plain path,
 * check the digest marker, refuse archives that would write badly, run it, and check how it
 * reports failures and cancellation. The anonymous-namespace helpers build release zips around the
 * fake's bytes, write them into temporary folders, record progress calls and make folders of small
 * PNGs. The Installed fixture performs one install, so later tests start from a working tool
 * folder. Environment variables set through ScopedEnv steer what the fake does, and LifeLine
 * checks whether the processes it started have ended.
 */
#include "game/tools/hd/RealEsrgan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <signal.h>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/core/Text.h"
#include "engine/platform/ChildProcess.h"
#include "engine/platform/Curl.h"
#include "engine/platform/Sha256.h"
#include "formats/Png.h"
#include "tests/fixtures/ProcessWatch.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/MessageOf.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/fixtures/ZipFiles.h"

using namespace Qel::Engine;
using namespace Qel::Engine::Upscale;
using Qel::Tests::HttpReply;
using Qel::Tests::LifeLine;
using Qel::Tests::MessageOf;
using Qel::Tests::ScopedEnv;
using Qel::Tests::TempDir;
using Qel::Tests::TestHttpServer;
using Qel::Tests::TextBytes;
using Qel::Tests::ZipBytes;
using Qel::Tests::ZipItem;
namespace fs = std::filesystem;

namespace {

// Both paths come from build macros: the fake upscaler itself, and a helper program that the last
// test starts. That helper runs the upscaler and then ends by exiting, by SIGTERM or by SIGINT, as
// its last argument says.
const fs::path Fake = QEL_FAKE_UPSCALER;
const fs::path ExitProgram = QEL_UPSCALER_EXIT;

const std::vector<std::uint8_t>& FakeBytes() {
    // Read once into a function-local static, so every zip and the byte comparison after
    // reinstalling use the same program bytes.
    static const std::vector<std::uint8_t> bytes = ReadAllBytes(Fake);
    return bytes;
}

// A release archive: the fake as the program (with the Unix mode given, or none) and a model
// file, all below `top` ("" or "name/").
std::vector<std::uint8_t> ToolZip(const std::string& top = "", std::optional<std::uint32_t> mode = std::nullopt) {
    std::vector<ZipItem> items;
    // The top folder entry, with directory mode 040755, is added only when a top is given. An
    // empty top puts the entries at the archive's root.
    if (!top.empty()) items.push_back({top, {}, false, std::nullopt, std::nullopt, 040755});
    // The program entry alone carries the mode argument. With nullopt no mode is recorded, and the
    // first install test still expects the unpacked program to be executable.
    items.push_back({top + "realesrgan-ncnn-vulkan", FakeBytes(), false, std::nullopt, std::nullopt, mode});
    items.push_back({top + "models/", {}, false});
    items.push_back({top + "models/realesrgan-x4plus.param", TextBytes("7767517\n"), true});
    return ZipBytes(items);
}

std::string Digest(const std::vector<std::uint8_t>& bytes) {
    return Sha256::HexOf(bytes);
}

fs::path WriteZip(const TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    return dir.Write(name, bytes.data(), bytes.size());
}

// Every download progress call.
struct Progress {
    std::vector<std::pair<std::int64_t, std::int64_t>> Calls;
    // The lambda captures this, so the Progress object must outlive every call the installer makes
    // through the callback. Each call appends one (done, total) pair.
    HttpProgress Callback() {
        return [this](std::int64_t done, std::int64_t total) { Calls.emplace_back(done, total); };
    }
};

// The names directly in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    // directory_iterator gives no fixed order, so the names are sorted before the tests compare
    // them with literal lists.
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool Executable(const fs::path& path) {
    // access with X_OK asks whether this process may execute the file, which covers both the
    // recorded mode and any mode the installer chooses.
    return ::access(path.c_str(), X_OK) == 0;
}

// A folder of three small PNG images, with a file and a subfolder image that do not count.
fs::path Images(const TempDir& dir, const std::string& name = "in") {
    const fs::path in = dir.MakeDir(name);
    for (int i = 0; i < 3; ++i) {
        // Each image is 2 x 3 RGBA filled with one value: 10, 50 and 90 for i = 0, 1 and 2.
        const std::vector<std::uint8_t> rgba(2 * 3 * 4, static_cast<std::uint8_t>(40 * i + 10));
        const std::vector<std::uint8_t> png = Qel::Formats::Png::Encode(rgba, 2, 3, true);
        dir.Write(name + "/image" + std::to_string(i) + ".png", png.data(), png.size());
    }
    // The text file and the PNG in a subfolder are there so that CountImages and the fake are seen
    // to take only the PNGs directly in the folder. The run tests expect 3.
    dir.Write(name + "/notes.txt", "not an image");
    dir.Write(name + "/deeper/image9.png", "not counted");
    return in;
}

// The fake, installed from a plain path into dir/"tools/realesrgan".
struct Installed {
    // Members are initialised in declaration order, and each one uses the ones above it. Dir must
    // exist before the zip is written into it, Source needs the written path and the digest, and
    // Tool installs last into Folder.
    TempDir Dir;
    std::vector<std::uint8_t> Zip = ToolZip();
    UpscalerSource Source{WriteZip(Dir, "tool.zip", Zip).string(), Digest(Zip)};
    fs::path Folder = Dir.Path() / "tools" / "realesrgan";
    RealEsrgan Tool = RealEsrgan::Install(Folder, Source);
};

} // namespace

// ---- ToolLines ---------------------------------------------------------------------------

TEST(RealEsrgan, ToolLinesKeepTheLastTwentyLinesInTheOrderTheyCame) {
    // An empty ToolLines joins to the empty string.
    RealEsrgan::ToolLines lines;
    EXPECT_EQ(lines.ToString(), "");
    for (int i = 1; i <= 25; ++i) {
        lines.Keep(std::to_string(i));
        // Each stream end arrives as nullopt and must not take a slot; otherwise the 20 kept
        // entries would include ends.
        lines.Keep(std::nullopt); // a stream's end is no line
    }
    std::string expected;
    // Of 25 lines, the last 20 are 6 to 25. They are joined with "\n" between them and have no
    // trailing line end.
    for (int i = 6; i <= 25; ++i) expected += std::to_string(i) + (i < 25 ? "\n" : "");
    EXPECT_EQ(lines.ToString(), expected);
    EXPECT_EQ(lines.Lines().size(), 20u);
}

// ---- Installing --------------------------------------------------------------------------

TEST(RealEsrgan, InstallsFromALocalHttpServerAndThenFetchesNothing) {
    SKIP_WITHOUT_CURL();
    const std::vector<std::uint8_t> zip = ToolZip();
    // The server answers only /tool.zip, with the zip's bytes as a 200 body. Its request log shows
    // how many fetches happened.
    TestHttpServer server({{"/tool.zip", HttpReply{"200 OK", {}, std::string(zip.begin(), zip.end())}}});
    TempDir dir;
    const fs::path folder = dir.Path() / "tools" / "realesrgan";
    const UpscalerSource source{server.Url("/tool.zip"), Digest(zip)};
    Progress progress;
    const RealEsrgan tool = RealEsrgan::Install(folder, source, progress.Callback());
    EXPECT_EQ(tool.Exe, RealEsrgan::ExeIn(folder));
    EXPECT_EQ(tool.Exe, folder / "realesrgan-ncnn-vulkan");
    EXPECT_TRUE(Executable(tool.Exe)) << "no mode recorded: executable all the same";
    EXPECT_EQ(ReadAllText(folder / "installed.sha256"), source.Sha256) << "the digest exactly, no line end";
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"installed.sha256", "models", "realesrgan-ncnn-vulkan"}));
    ASSERT_FALSE(progress.Calls.empty());
    const auto size = static_cast<std::int64_t>(zip.size());
    // The last progress call reports the whole size as both done and total, for example (n, n) for
    // an n-byte zip.
    EXPECT_EQ(progress.Calls.back(), (std::pair<std::int64_t, std::int64_t>{size, size}));
    EXPECT_EQ(server.Requests().size(), 1u);

    // Installed for this digest: a URL that leads nowhere is not even looked at.
    Progress none;
    // Port 1 on loopback has nothing to fetch. The marker already holds this digest, so Install
    // must return the existing program without calling progress or the server.
    const RealEsrgan again = RealEsrgan::Install(folder, {"http://127.0.0.1:1/gone.zip", source.Sha256}, none.Callback());
    EXPECT_EQ(again.Exe, tool.Exe);
    EXPECT_TRUE(none.Calls.empty());
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(RealEsrgan, InstallsFromAFileUrlAndAPlainPathWithProgress) {
    TempDir dir;
    const std::vector<std::uint8_t> zip = ToolZip();
    const fs::path archive = WriteZip(dir, "a folder/tool 1%.zip", zip);
    std::string encoded;
    // Space and percent are percent-encoded, so the file URLs must be decoded back to the path.
    // For example "tool 1%.zip" becomes "tool%201%25.zip".
    for (char c : archive.string()) encoded += c == ' ' ? "%20" : c == '%' ? "%25" : std::string(1, c);
    const std::string upper = ToUpperAscii(Digest(zip));
    struct Case {
        const char* Name;
        std::string Url;
    } cases[] = {
        {"plain path", archive.string()},
        {"file URL", "file://" + encoded},
        {"file URL with host", "file://localhost" + encoded},
        {"short file URL", "FILE:" + encoded},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case installs into its own folder (tool0 to tool3), so no case finds an earlier
        // case's marker and skips the copy.
        const fs::path folder = dir.Path() / ("tool" + std::to_string(n++));
        Progress progress;
        // The digest as a user may paste it: in upper case.
        const RealEsrgan tool = RealEsrgan::Install(folder, UpscalerSource::Of(c.Url, upper), progress.Callback());
        EXPECT_TRUE(Executable(tool.Exe)) << c.Name;
        EXPECT_EQ(ReadAllText(folder / "installed.sha256"), Digest(zip)) << c.Name;
        // The archive is copied to download.zip in the tool folder before unpacking, and it must
        // be gone after a successful install.
        EXPECT_FALSE(fs::exists(folder / "download.zip")) << c.Name;
        ASSERT_FALSE(progress.Calls.empty()) << c.Name;
        const auto size = static_cast<std::int64_t>(zip.size());
        EXPECT_EQ(progress.Calls.back(), (std::pair<std::int64_t, std::int64_t>{size, size})) << c.Name;
        // Progress must strictly increase in bytes done between calls, with no repeated or
        // backward reports.
        for (std::size_t i = 1; i < progress.Calls.size(); ++i) EXPECT_GT(progress.Calls[i].first, progress.Calls[i - 1].first);
    }
    // A plain path that does not exist raises IoError naming the path. A file URL with a host
    // other than localhost raises FormatError.
    EXPECT_EQ(MessageOf<IoError>([&] { RealEsrgan::Fetch((dir.Path() / "missing.zip").string(), dir.Path() / "d.zip"); }),
              "Could not read " + (dir.Path() / "missing.zip").string());
    EXPECT_EQ(MessageOf<FormatError>([&] { RealEsrgan::Fetch("file://elsewhere/tool.zip", dir.Path() / "d.zip"); }),
              "file://elsewhere/tool.zip: not a local file");
}

TEST(RealEsrgan, AWrongDigestOrACancelKeepsTheEarlierInstallationAndNoDigestTouchesNothing) {
    Installed tool;
    // 64 hex characters has a digest's length but can never match this zip, so the install fails
    // only at the digest check.
    const std::string wrong(64, 'a');
    const std::string message = MessageOf<FormatError>([&] { RealEsrgan::Install(tool.Folder, {tool.Source.Url, wrong}); });
    EXPECT_EQ(message, tool.Source.Url + ": SHA-256 " + tool.Source.Sha256 + ", expected " + wrong);
    EXPECT_FALSE(fs::exists(tool.Folder / "download.zip"));
    EXPECT_EQ(ReadAllText(tool.Folder / "installed.sha256"), tool.Source.Sha256) << "no new marker";
    // The earlier installation is still taken as it is.
    EXPECT_EQ(RealEsrgan::Install(tool.Folder, {"/nowhere/tool.zip", tool.Source.Sha256}).Exe, tool.Tool.Exe);

    // Cancelled while copying: no download, no marker change.
    std::stop_source stop;
    // The stop is requested before the call. The wrong digest keeps the folder from counting as
    // installed, so Install must start copying and then throw OperationCanceled.
    stop.request_stop();
    EXPECT_THROW(RealEsrgan::Install(tool.Folder, {tool.Source.Url, wrong}, {}, stop.get_token()), OperationCanceled);
    EXPECT_FALSE(fs::exists(tool.Folder / "download.zip"));
    EXPECT_EQ(ReadAllText(tool.Folder / "installed.sha256"), tool.Source.Sha256);

    // A URL without a digest touches nothing.
    TempDir other;
    const fs::path folder = other.Path() / "never";
    // A URL with an empty digest is refused before anything is created, not even the tool folder.
    EXPECT_EQ(MessageOf<FormatError>([&] { RealEsrgan::Install(folder, {"http://127.0.0.1:1/u.zip", ""}); }),
              "upscaler_sha256 needed for http://127.0.0.1:1/u.zip");
    EXPECT_FALSE(fs::exists(folder));
}

TEST(RealEsrgan, TheMarkerIsTrimmedButExactAndTheProgramMustBeThere) {
    Installed tool;
    const std::string& digest = tool.Source.Sha256;
    struct Case {
        std::string Marker;
        bool Installed;
    } cases[] = {
        {digest, true},
        {digest + "\n", true},
        {"  " + digest + " \r\n", true},
        {"\xEF\xBB\xBF" + digest, true},
        {ToUpperAscii(digest), false},
        {digest.substr(1), false},
        {"", false},
    };
    // The marker is rewritten for each case. Surrounding whitespace, a trailing line end and the
    // leading bytes of case four are accepted. An upper-case, shortened or empty marker does not
    // match the lower-case digest.
    for (const Case& c : cases) {
        WriteFileAtomic(tool.Folder / "installed.sha256", c.Marker);
        EXPECT_EQ(RealEsrgan::IsInstalled(tool.Folder, tool.Source), c.Installed) << "[" << c.Marker << "]";
    }
    // A folder whose marker names the empty digest serves a source without one.
    WriteFileAtomic(tool.Folder / "installed.sha256", "");
    // An empty marker matches a source whose digest is empty, so Install returns the existing
    // program without touching port 1.
    EXPECT_EQ(RealEsrgan::Install(tool.Folder, {"http://127.0.0.1:1/u.zip", ""}).Exe, tool.Tool.Exe);

    WriteFileAtomic(tool.Folder / "installed.sha256", digest);
    // Removing the program makes the folder count as not installed even though the marker matches.
    // The next Install then fetches and unpacks again.
    fs::remove(tool.Tool.Exe);
    EXPECT_FALSE(RealEsrgan::IsInstalled(tool.Folder, tool.Source));
    Progress progress;
    RealEsrgan::Install(tool.Folder, tool.Source, progress.Callback());
    EXPECT_FALSE(progress.Calls.empty()) << "fetched again";
    EXPECT_TRUE(Executable(tool.Tool.Exe));
}

TEST(RealEsrgan, ArchivesThatWouldWriteOutsideTheFolderAreRefusedWhole) {
    const std::vector<std::uint8_t> program = TextBytes("program");
    struct Case {
        const char* Name;
        ZipItem Bad;
        std::string Message;
    } cases[] = {
        {"parent folder", {"../x", TextBytes("x"), false}, "Archive entry ../x would leave the folder"},
        {"deeper parent", {"models/../../x", TextBytes("x"), false}, "Archive entry models/../../x would leave the folder"},
        {"absolute", {"/abs", TextBytes("x"), false}, "Archive entry /abs would leave the folder"},
        {"backslash", {"a\\b", TextBytes("x"), false}, "Archive entry a\\b would leave the folder"},
        {"drive", {"c:x", TextBytes("x"), false}, "Archive entry c:x would leave the folder"},
        {"symbolic link", {"link", TextBytes("/etc"), false, std::nullopt, std::nullopt, 0120777},
         "Archive entry link is a symbolic link"},
        {"device", {"dev", {}, false, std::nullopt, std::nullopt, 020644}, "Archive entry dev is not a file"},
        {"too big", {"big", TextBytes("x"), false, 300u * 1048576u, 1u}, "Archive entry big is 300 MB unpacked, over 256 MB"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Each archive pairs a plain program with one bad entry, so a refusal must come before
        // even the good entry is written.
        const std::vector<std::uint8_t> zip = ZipBytes({{"realesrgan-ncnn-vulkan", program, false}, c.Bad});
        const fs::path folder = dir.Path() / "tool";
        const UpscalerSource source{WriteZip(dir, "bad.zip", zip).string(), Digest(zip)};
        // The "too big" case declares 300 * 1048576 bytes unpacked, which the message reports as
        // 300 MB against the 256 MB limit. Its actual content is a single byte.
        EXPECT_EQ(MessageOf<FormatError>([&] { RealEsrgan::Install(folder, source); }), c.Message) << c.Name;
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"bad.zip", "tool"})) << c.Name;
        // The tool folder may be created but stays empty. There is no program, no marker and no
        // download.zip, and nothing appears beside bad.zip either.
        EXPECT_EQ(Names(folder), std::vector<std::string>{}) << c.Name << ": nothing unpacked, no marker, no download";
    }
}

TEST(RealEsrgan, AnArchiveInOneTopFolderLandsAtTheToolFoldersTopAndRuns) {
    TempDir dir;
    // Every entry sits below one top folder, which the installer drops so the program lands
    // directly in the tool folder. Mode 0100750 is a regular file with permissions 0750.
    const std::vector<std::uint8_t> zip = ToolZip("realesrgan-ncnn-vulkan-20220424-ubuntu/", 0100750);
    const fs::path folder = dir.Path() / "tool";
    const RealEsrgan tool = RealEsrgan::Install(folder, {WriteZip(dir, "t.zip", zip).string(), Digest(zip)});
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"installed.sha256", "models", "realesrgan-ncnn-vulkan"}));
    EXPECT_EQ(ReadAllText(folder / "models" / "realesrgan-x4plus.param"), "7767517\n");
    // The umask can only be read by setting it, so it is set to 0 and put back at once. The
    // expected permissions are 0750 without the umask bits; a umask of 077 would give 0700.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(fs::status(tool.Exe).permissions() & fs::perms::all, fs::perms(0750 & ~mask)) << "the recorded mode";
    const fs::path in = Images(dir);
    // Installed under the recorded mode, the program still runs. Three images are in the folder,
    // so the output folder must count 3.
    tool.Run(in, dir.Path() / "out", UpscaleModel::General, 2);
    EXPECT_EQ(RealEsrgan::CountImages(dir.Path() / "out"), 3);
}

TEST(RealEsrgan, AnUnpackThatFailsHalfWayLeavesNoMarkerAndTheNextInstallUnpacksAgain) {
    Installed tool;
    // A second entry whose stored bytes no longer match their checksum.
    std::vector<std::uint8_t> broken = ZipBytes({{"realesrgan-ncnn-vulkan", TextBytes("new program"), false},
                                                 {"models/x.param", TextBytes("MARKERBYTES"), false}});
    const std::string text(broken.begin(), broken.end());
    broken[text.find("MARKERBYTES")] = 'N';
    const UpscalerSource update{WriteZip(tool.Dir, "broken.zip", broken).string(), Digest(broken)};
    EXPECT_THROW(RealEsrgan::Install(tool.Folder, update), FormatError);
    // The program entry may already have been overwritten when the second entry fails. The marker
    // is removed first, so the folder counts as installed for no digest at all.
    EXPECT_FALSE(fs::exists(tool.Folder / "installed.sha256")) << "a half-overwritten tool is no installation";
    EXPECT_FALSE(fs::exists(tool.Folder / "download.zip"));
    EXPECT_FALSE(RealEsrgan::IsInstalled(tool.Folder, tool.Source)) << "not even for the old digest";

    Progress progress;
    const RealEsrgan again = RealEsrgan::Install(tool.Folder, tool.Source, progress.Callback());
    EXPECT_FALSE(progress.Calls.empty());
    // Reinstalling the old source must overwrite the half-written program with the fake's bytes
    // again.
    EXPECT_EQ(ReadAllBytes(again.Exe), FakeBytes()) << "unpacked again over the half-written files";
    EXPECT_TRUE(RealEsrgan::IsInstalled(tool.Folder, tool.Source));
}

// ---- Running -----------------------------------------------------------------------------

TEST(RealEsrgan, RunPassesTheArgumentsInOrderFromTheProgramsFolderAndCountsTheImages) {
    Installed tool;
    const fs::path in = Images(tool.Dir);
    const fs::path record = tool.Dir.Path() / "record.txt";
    // With QEL_FAKE_RECORD set, the fake writes each argument and then "cwd=" and its working
    // folder to that file, one per line. The final line end gives the trailing "" after Split.
    ScopedEnv recording("QEL_FAKE_RECORD", record.string());
    struct Case {
        UpscaleModel Model;
        int Scale;
        const char* Name;
    } cases[] = {{UpscaleModel::General, 2, "realesrgan-x4plus"}, {UpscaleModel::Anime, 4, "realesr-animevideov3"}};
    for (const Case& c : cases) {
        // The output path is nested one level below a folder that does not yet exist, and it is
        // passed as an absolute path.
        const fs::path out = tool.Dir.Path() / ("out" + std::to_string(c.Scale)) / "deeper";
        std::vector<int> seen;
        // The progress callback gets the count of finished images. The test expects the counts
        // never to decrease and to end at 3.
        tool.Tool.Run(in, out, c.Model, c.Scale, [&](int done) { seen.push_back(done); });
        EXPECT_EQ(Split(ReadAllText(record), '\n'),
                  (std::vector<std::string>{"-i", fs::absolute(in).string(), "-o", fs::absolute(out).string(), "-n", c.Name,
                                            "-s", std::to_string(c.Scale), "-f", "png",
                                            "cwd=" + fs::canonical(tool.Folder).string(), ""}));
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), 3);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        const Qel::Formats::Png::Image image = Qel::Formats::Png::Decode(ReadAllBytes(out / "image1.png"));
        // Output images are the 2 x 3 inputs scaled by the run's scale: 4 x 6 at scale 2 and 8 x
        // 12 at scale 4.
        EXPECT_EQ(image.Width, 2 * c.Scale);
        EXPECT_EQ(image.Height, 3 * c.Scale);
    }
}

TEST(RealEsrgan, AFailedRunNamesTheExitCodeTheCountsAndTheLastTwentyLines) {
    Installed tool;
    const fs::path in = Images(tool.Dir);
    {
        // QEL_FAKE_SKIP makes the fake exit 0 after writing 2 of 3 images. Run still fails,
        // because it counts the output images, and the message's lines after the first are what
        // the fake printed.
        ScopedEnv skip("QEL_FAKE_SKIP", "1");
        const std::string message = MessageOf<InvalidOperationError>([&] { tool.Tool.Run(in, tool.Dir.Path() / "a", UpscaleModel::General, 2); });
        EXPECT_EQ(message.substr(0, message.find('\n')),
                  "realesrgan-ncnn-vulkan failed (exit 0, 2 of 3 images; a Vulkan GPU is needed):");
        EXPECT_EQ(message.substr(message.find('\n') + 1), "image1.png done\nimage2.png done");
    }
    // Exit code 3 plus 30 extra printed lines, so there are more lines than the 20 the message
    // keeps.
    ScopedEnv code("QEL_FAKE_EXIT", "3");
    ScopedEnv lines("QEL_FAKE_LINES", "30");
    const std::string message = MessageOf<InvalidOperationError>([&] { tool.Tool.Run(in, tool.Dir.Path() / "b", UpscaleModel::General, 2); });
    std::vector<std::string> kept = Split(message, '\n');
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front(), "realesrgan-ncnn-vulkan failed (exit 3, 3 of 3 images; a Vulkan GPU is needed):");
    kept.erase(kept.begin());
    ASSERT_EQ(kept.size(), 20u) << message;
    // What each stream printed, in order; the kept lines of each must be its last ones, in
    // that order, however the two streams interleaved.
    std::vector<std::string> out, err;
    // This rebuilds what the fake prints: odd i to stdout as "out i", even i to stderr as "err i",
    // then one "done" line per image on stdout.
    for (int i = 1; i <= 30; ++i) (i % 2 ? out : err).push_back((i % 2 ? "out " : "err ") + std::to_string(i));
    for (int i = 0; i < 3; ++i) out.push_back("image" + std::to_string(i) + ".png done");
    std::vector<std::string> keptOut, keptErr;
    // The streams are read separately, so their lines may interleave in any order. Each stream's
    // kept lines are therefore checked only as a suffix of that stream.
    for (const std::string& line : kept) (line.starts_with("err ") ? keptErr : keptOut).push_back(line);
    ASSERT_LE(keptOut.size(), out.size());
    ASSERT_LE(keptErr.size(), err.size());
    // Starting the comparison at end() minus the kept count checks that the kept lines are exactly
    // the last ones of their stream, in order.
    EXPECT_TRUE(std::equal(keptOut.begin(), keptOut.end(), out.end() - static_cast<long>(keptOut.size()))) << message;
    EXPECT_TRUE(std::equal(keptErr.begin(), keptErr.end(), err.end() - static_cast<long>(keptErr.size()))) << message;
}

TEST(RealEsrgan, AProgramThatDoesNotStartIsNamed) {
    TempDir dir;
    // The RealEsrgan is built directly from a path where nothing exists, without installing, so
    // the only possible failure is the start itself.
    const RealEsrgan missing{dir.Path() / "tool" / "realesrgan-ncnn-vulkan"};
    const fs::path in = Images(dir);
    EXPECT_EQ(MessageOf<InvalidOperationError>([&] { missing.Run(in, dir.Path() / "out", UpscaleModel::General, 2); }),
              missing.Exe.string() + " didn't start");
}

TEST(RealEsrgan, CancellingARunKillsTheProgramAndEverythingItStarted) {
    Installed tool;
    const fs::path in = Images(tool.Dir);
    // The fake sleeps after its images and starts a grandchild. The test expects both to be gone
    // once Run throws OperationCanceled.
    ScopedEnv sleep("QEL_FAKE_SLEEP", "1");
    ScopedEnv grandchild("QEL_FAKE_GRANDCHILD", "1");
    LifeLine life;
    std::stop_source stop;
    std::vector<int> seen;
    EXPECT_THROW(tool.Tool.Run(in, tool.Dir.Path() / "out", UpscaleModel::General, 2,
                               [&](int done) {
                                   seen.push_back(done);
                                   // The stop comes only after the third image, so the cancel must
                                   // end a program that is only sleeping.
                                   if (done == 3) stop.request_stop(); // every image is out: it only sleeps now
                               },
                               stop.get_token()),
                 OperationCanceled);
    EXPECT_TRUE(life.AllGone()) << "the fake and its grandchild have ended";
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 3);
}

TEST(RealEsrgan, AProgramThatEndsWhileTheUpscalerRunsLeavesNoneOfItsProcesses) {
    Installed tool;
    const fs::path in = Images(tool.Dir);
    ScopedEnv sleep("QEL_FAKE_SLEEP", "1");
    ScopedEnv grandchild("QEL_FAKE_GRANDCHILD", "1");
    // Leak detection is turned off for the helper, because it is ended while its work is still
    // under way.
    ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0"); // it ends in the middle of its work
    struct Case {
        const char* How;
        int Code;
    } cases[] = {{"exit", 0}, {"term", ChildProcess::SignalBase + SIGTERM}, {"int", ChildProcess::SignalBase + SIGINT}};
    for (const Case& c : cases) {
        LifeLine life;
        std::mutex mutex;
        std::vector<std::string> lines;
        // The helper gets the tool folder, the digest, the input, its own output folder and how it
        // should end. It prints "running" once it is under way.
        auto program = ChildProcess::Start(ExitProgram,
                                           {tool.Folder.string(), tool.Source.Sha256, in.string(),
                                            (tool.Dir.Path() / (std::string("out-") + c.How)).string(), c.How},
                                           tool.Dir.Path(), [&](std::optional<std::string_view> line) {
                                               // The line callback may run while the test thread is
                                               // waiting, so the list is guarded by the mutex.
                                               std::lock_guard lock(mutex);
                                               if (line) lines.emplace_back(*line);
                                           });
        ASSERT_NE(program, nullptr);
        life.Release();
        EXPECT_EQ(program->WaitForExit(), c.Code) << c.How;
        EXPECT_NE(std::find(lines.begin(), lines.end(), "running"), lines.end()) << c.How;
        // Whether the helper exits or is killed by SIGTERM or SIGINT, the upscaler it ran and that
        // upscaler's grandchild must be gone too.
        EXPECT_TRUE(life.AllGone()) << c.How << ": the upscaler and its grandchild were killed";
    }
}
