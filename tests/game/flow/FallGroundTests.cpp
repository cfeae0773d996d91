/*
 * Checks FallGround, which keeps a 1024 by 1024 ground picture and redraws a tapering track into a
 * copy of it as the front row moves up. It also checks the helpers that map a camera to the
 * visible ground and to the crawler's screen spot. Pictures come from FallFiles pixel functions,
 * so each expected row can be recomputed: TrackedRow copies the ground row and overwrites its
 * centre columns from the middle of the track picture. The tests cover size checks, the first full
 * draw, incremental redraws, clamping, view rectangles, upload counting through NullRenderer and
 * the real archive of a SyntheticGame.
 */
#include "game/flow/FallGround.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/render/NullGpu.h"
#include "engine/render/Renderer.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/TextureArchive.h"
#include "tests/fixtures/FallFiles.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/SyntheticGame.h"

namespace {

using Qel::Engine::Vector2;
using Qel::Engine::Vector3;
using Qel::Engine::Render::CanvasRect;
using Qel::Formats::Texture;
using Qel::Game::Flow::FallGround;
using Qel::Tests::FallFiles;
using Bytes = std::vector<std::uint8_t>;

// Fills pixels row by row at y*width+x; a plain function pointer is enough because the lambdas
// passed capture nothing.
Texture Picture(const std::string& name, int width, int height, std::uint8_t (*pixel)(int, int)) {
    Texture t;
    t.Name = name;
    t.Width = width;
    t.Height = height;
    t.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) t.Pixels[static_cast<std::size_t>(y * width + x)] = pixel(x, y);
    return t;
}

Texture Ground() {
    return Picture("LEVEL1", 1024, 1024, [](int x, int y) { return FallFiles::GroundPixel(1, x, y); });
}
Texture Track(int width = 64, int height = 1024) {
    return Picture("POD1", width, height, [](int x, int y) { return FallFiles::TrackPixel(x, y); });
}

// Row y of the ground's pixels.
std::span<const std::uint8_t> Row(const FallGround& g, int y) {
    // Relies on the 1024-wide layout every ground here has, starting at y*1024.
    return std::span<const std::uint8_t>(g.Pixels).subspan(static_cast<std::size_t>(y) * 1024, 1024);
}

// Row y with the track of half width w drawn in from a track picture of that width.
Bytes TrackedRow(const FallGround& g, int y, int w, int trackWidth = 64) {
    // Ground columns 512-w to 512+w-1 take track columns trackWidth/2-w+x, so the track is centred
    // on the ground's middle; with w=16 and a 64-wide track, track columns 16 to 47 land in ground
    // columns 496 to 527.
    Bytes row(g.Ground.begin() + y * 1024, g.Ground.begin() + y * 1024 + 1024);
    for (int x = 0; x < 2 * w; ++x)
        row[static_cast<std::size_t>(512 - w + x)] = FallFiles::TrackPixel(trackWidth / 2 - w + x, y);
    return row;
}

Bytes ToBytes(std::span<const std::uint8_t> s) {
    return Bytes(s.begin(), s.end());
}

TEST(FallGround, StartsWithTheGroundAndNoTrack) {
    const FallGround g(Ground(), Track());
    EXPECT_EQ(g.Ground, Ground().Pixels);
    EXPECT_EQ(g.Pixels, g.Ground);
    // TrackRow 1024 means that no row of the track is drawn yet.
    EXPECT_EQ(g.TrackRow, 1024);
}

TEST(FallGround, RefusesPicturesOfOtherSizes) {
    struct Case {
        int GroundWidth, GroundHeight, TrackWidth, TrackHeight;
    };
    // Each case breaks at least one rule: a ground other than 1024 by 1024, a track narrower than
    // 64, or a track shorter than 1024.
    for (const Case c : {Case{1023, 1024, 64, 1024}, Case{1024, 1023, 64, 1024}, Case{512, 512, 64, 1024},
                         Case{2048, 1024, 64, 1024}, Case{1024, 1024, 63, 1024}, Case{1024, 1024, 64, 1023},
                         Case{1024, 1024, 0, 0}}) {
        const Texture ground = Picture("LEVEL2", c.GroundWidth, c.GroundHeight, [](int, int) -> std::uint8_t { return 1; });
        EXPECT_THROW(FallGround(ground, Track(c.TrackWidth, c.TrackHeight)), Qel::Engine::FormatError)
            << c.GroundWidth << " x " << c.GroundHeight << ", " << c.TrackWidth << " x " << c.TrackHeight;
    }
    // Pixels short of the stated size.
    Texture shortGround = Ground();
    // One row short of the stated 1024 by 1024.
    shortGround.Pixels.resize(1024 * 1023);
    EXPECT_THROW(FallGround(shortGround, Track()), Qel::Engine::FormatError);
    Texture shortTrack = Track();
    shortTrack.Pixels.pop_back();
    EXPECT_THROW(FallGround(Ground(), shortTrack), Qel::Engine::FormatError);
    // Larger tracks are fine; an animated ground keeps its first frame.
    Texture stacked = Ground();
    stacked.Frames = 2;
    // The second frame is filled with 7, so keeping any of it would make Ground differ from the
    // first frame.
    stacked.Pixels.resize(2 * 1024 * 1024, 7);
    // A 100 by 1100 track is bigger than needed and is accepted.
    const FallGround g(stacked, Track(100, 1100));
    EXPECT_EQ(g.Ground, Ground().Pixels);
}

TEST(FallGround, CentreRowAndTrackWidth) {
    // Time 0 gives row 824 and time 33 gives row 200, and the half-way time 16.5 gives the
    // half-way row 512.
    EXPECT_EQ(FallGround::CentreRow(0), 824);
    EXPECT_EQ(FallGround::CentreRow(33), 200);
    EXPECT_FLOAT_EQ(FallGround::CentreRow(16.5f), 512);
    struct Case {
        std::int32_t Distance, HalfWidth;
    };
    // The half width starts at 16, reaches 32 at distance 24 and then stays there; the steps are
    // uneven, so the table itself is the rule.
    for (const Case c : {Case{0, 16}, Case{1, 17}, Case{2, 17}, Case{3, 18}, Case{12, 24}, Case{22, 31}, Case{23, 31},
                         Case{24, 32}, Case{500, 32}})
        EXPECT_EQ(FallGround::TrackWidth(c.Distance), c.HalfWidth) << c.Distance;
}

TEST(FallGround, TheFirstUpdateDrawsTheWholeTrackBehindTheFront) {
    FallGround g(Ground(), Track());
    // Front 824 puts the top of the track at row 790: rows above it keep the ground, and each row
    // y below takes half width TrackWidth(y-790), 16 at the top and widening downward.
    EXPECT_TRUE(g.UpdateTrack(824));
    EXPECT_EQ(g.TrackRow, 790);
    for (int y = 0; y < 790; ++y) ASSERT_EQ(ToBytes(Row(g, y)), ToBytes(std::span(g.Ground).subspan(y * 1024u, 1024))) << y;
    for (int y = 790; y < 1024; ++y)
        ASSERT_EQ(ToBytes(Row(g, y)), TrackedRow(g, y, FallGround::TrackWidth(y - 790))) << y;
    const Bytes drawn = g.Pixels;
    // Nothing is redrawn unless the front moves up a whole row; 824.4 is within the same row and
    // 900 is behind it.
    EXPECT_FALSE(g.UpdateTrack(824));
    EXPECT_FALSE(g.UpdateTrack(824.4f)); // the same front
    EXPECT_FALSE(g.UpdateTrack(900));    // behind the front
    EXPECT_EQ(g.TrackRow, 790);
    EXPECT_EQ(g.Pixels, drawn);
}

TEST(FallGround, AnAdvancedFrontRedrawsTheTaperBehindIt) {
    FallGround g(Ground(), Track());
    g.UpdateTrack(824);
    const Bytes before = g.Pixels;
    // One row up re-tapers rows 789 to 813; row 813 is 24 rows in, so it is 32 wide, and from 814
    // down the width was already 32.
    EXPECT_TRUE(g.UpdateTrack(823));
    EXPECT_EQ(g.TrackRow, 789);
    // The new row and the 24 rows behind the old front take the taper's new widths.
    for (int y = 789; y < 814; ++y)
        EXPECT_EQ(ToBytes(Row(g, y)), TrackedRow(g, y, FallGround::TrackWidth(y - 789))) << y;
    EXPECT_EQ(ToBytes(Row(g, 813)), TrackedRow(g, 813, 32));
    // Everything else is as it was.
    EXPECT_TRUE(std::equal(g.Pixels.begin(), g.Pixels.begin() + 789 * 1024, before.begin()));
    EXPECT_TRUE(std::equal(g.Pixels.begin() + 814 * 1024, g.Pixels.end(), before.begin() + 814 * 1024));
}

TEST(FallGround, TheFrontIsClampedToThePicture) {
    FallGround ahead(Ground(), Track());
    // Fronts past the bottom, 1057.75 among them, draw nothing and keep Pixels equal to Ground.
    EXPECT_FALSE(ahead.UpdateTrack(5000)); // the front below the picture
    EXPECT_FALSE(ahead.UpdateTrack(1057.75f));
    EXPECT_EQ(ahead.Pixels, ahead.Ground);
    // A front above the top clamps TrackRow to 0, so the full taper shows, 16 at row 0 and 32 at
    // row 1023, and a further rise changes nothing.
    EXPECT_TRUE(ahead.UpdateTrack(-500)); // the front past the top: the whole picture
    EXPECT_EQ(ahead.TrackRow, 0);
    EXPECT_EQ(ToBytes(Row(ahead, 0)), TrackedRow(ahead, 0, 16));
    EXPECT_EQ(ToBytes(Row(ahead, 1023)), TrackedRow(ahead, 1023, 32));
    EXPECT_FALSE(ahead.UpdateTrack(-600));
    // A wider track picture gives its middle columns.
    FallGround wide(Ground(), Track(100, 1024));
    wide.UpdateTrack(824);
    // A 100-wide track is centred too: w=32 copies track columns 18 to 81.
    EXPECT_EQ(ToBytes(Row(wide, 1000)), TrackedRow(wide, 1000, 32, 100));
}

void ExpectRect(const CanvasRect& actual, const CanvasRect& expected, const char* what) {
    EXPECT_NEAR(actual.X, expected.X, 1e-3) << what;
    EXPECT_NEAR(actual.Y, expected.Y, 1e-3) << what;
    EXPECT_NEAR(actual.Width, expected.Width, 1e-3) << what;
    EXPECT_NEAR(actual.Height, expected.Height, 1e-3) << what;
}

TEST(FallGround, VisibleArea) {
    const CanvasRect full{0, 0, 480, 360};
    // At 5280 a pixel is a canvas unit: the area round (512, row) fills the view.
    auto [screen, source] = FallGround::Visible({0, 0, 5280}, 500, full);
    ExpectRect(source, {272, 320, 480, 360}, "source at 5280");
    ExpectRect(screen, full, "screen at 5280");
    // Twice as high, twice as much ground.
    std::tie(screen, source) = FallGround::Visible({0, 0, 10560}, 500, full);
    ExpectRect(source, {32, 140, 960, 720}, "source at 10560");
    ExpectRect(screen, full, "screen at 10560");
    // Cut at the picture's top edge: only the part below it shows, lower on the screen.
    std::tie(screen, source) = FallGround::Visible({0, 0, 5280}, 100, full);
    ExpectRect(source, {272, 0, 480, 280}, "source at the top");
    ExpectRect(screen, {0, 80, 480, 280}, "screen at the top");
    // Sideways offset, lower camera and a view that is part of the canvas.
    std::tie(screen, source) = FallGround::Visible({100, -50, 2640}, 600, {60, 20, 360, 300});
    ExpectRect(source, {458, 538, 180, 150}, "source of a part view");
    ExpectRect(screen, {60, 20, 360, 300}, "screen of a part view");
    // Nothing seen: on or below the ground, or off the picture.
    for (const Vector3 camera : {Vector3{0, 0, 0}, Vector3{0, 0, -100}, Vector3{5000, 0, 5280}, Vector3{0, -4000, 5280}}) {
        std::tie(screen, source) = FallGround::Visible(camera, 500, full);
        EXPECT_EQ(screen, CanvasRect{}) << camera.X << " " << camera.Y << " " << camera.Z;
        EXPECT_EQ(source, CanvasRect{}) << camera.X << " " << camera.Y << " " << camera.Z;
    }
}

TEST(FallGround, TheCrawlerStandsWhereTheGroundShowsItsRow) {
    struct Case {
        Vector3 Camera;
        float Width;
    };
    for (const Case c : {Case{{0, 0, 5280}, 480}, Case{{10, -20, 2640}, 480}, Case{{-40, 30, 1320}, 640}}) {
        // The scale is 0.75 / s with s = Z / 5280, and the position is where Visible maps ground
        // point (512, 600).
        const auto [position, scale] = FallGround::Crawler(c.Camera, c.Width);
        const float s = c.Camera.Z / 5280;
        EXPECT_FLOAT_EQ(scale, 0.75f / s);
        // Where the full view shows ground point (512, row).
        const float row = 600;
        const auto [screen, source] = FallGround::Visible(c.Camera, row, {0, 0, c.Width, 360});
        ASSERT_GT(screen.Width, 0);
        EXPECT_NEAR(position.X, screen.X + (512 - source.X) / s, 1e-3) << c.Camera.Z;
        EXPECT_NEAR(position.Y, screen.Y + (row - source.Y) / s, 1e-3) << c.Camera.Z;
    }
    // At Z 2640, s is 0.5, so the scale is 0.75 / 0.5 = 1.5.
    const auto [position, scale] = FallGround::Crawler({10, -20, 2640}, 480);
    EXPECT_FLOAT_EQ(position.X, 232.8f);
    EXPECT_FLOAT_EQ(position.Y, 165.6f);
    EXPECT_FLOAT_EQ(scale, 1.5f);
}

TEST(FallGround, AnUnmovedTrackUploadsNothing) {
    Qel::Tests::NullRenderer r;
    FallGround g(Ground(), Track());
    // Only uploads to this texture's GPU id are counted, and the first one is flushed here, so
    // later counts show only the per-frame updates.
    const int texture = r.Renderer->CreateIndexTexture(1024, 1024, std::span<const std::uint8_t>(g.Pixels));
    r.Renderer->FlushUploads();
    const auto id = Qel::Engine::Render::NullGpu::Id(r.Renderer->TextureOf(texture));
    const auto uploads = [&] {
        return std::count_if(r.Gpu->Uploads.begin(), r.Gpu->Uploads.end(),
                             [&](const auto& u) { return u.ToTexture && u.Destination == id; });
    };
    const auto made = uploads();
    // The view's frame: upload only when the track changed.
    const auto frame = [&](float time) {
        if (g.UpdateTrack(FallGround::CentreRow(time))) r.Renderer->UpdateTexture(texture, 1024, 1024, g.Pixels);
        r.Renderer->FlushUploads();
    };
    frame(0);
    EXPECT_EQ(uploads(), made + 1);
    frame(0);
    frame(0.01f); // less than a row
    EXPECT_EQ(uploads(), made + 1);
    frame(0.1f); // two rows on
    EXPECT_EQ(uploads(), made + 2);
    // The GPU's copy matches the most recently drawn pixels.
    EXPECT_EQ(r.Gpu->Textures.at(id).Pixels, g.Pixels);
}

TEST(FallGround, ReadsTheFallsTextureArchive) {
    const Qel::Tests::SyntheticGame game;
    for (int n : {1, 5}) {
        const auto bytes = Qel::Engine::ReadAllBytes(Qel::Formats::CaseInsensitivePath::Resolve(
            game.Root().string(), "FALL3D/FALL3D_" + std::to_string(n) + ".MTI"));
        const auto archive = Qel::Formats::TextureArchive::Parse(bytes, 4, 16, false, false);
        const auto ground = archive.Textures.at("LEVEL" + std::to_string(n));
        const auto track = archive.Textures.at("POD" + std::to_string(n));
        FallGround g(*ground, *track);
        // Row 5 lies above any drawn track, so column 700 there is plain ground.
        EXPECT_EQ(g.Ground[5 * 1024 + 700], FallFiles::GroundPixel(n, 700, 5)) << n;
        EXPECT_TRUE(g.UpdateTrack(824));
        // The ground's centre column always shows track column trackWidth/2, so 32 here, the
        // middle of a 64-wide picture, whatever the half width.
        EXPECT_EQ(g.Pixels[1000 * 1024 + 512], FallFiles::TrackPixel(32, 1000)) << n;
    }
}

} // namespace
