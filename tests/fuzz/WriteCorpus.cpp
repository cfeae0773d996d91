// Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/ (the folder given as
// the argument, or the source tree's): small well-formed files made by the test fixtures'
// writers, and the damaged files of faults once found, so that replaying them keeps those
// faults fixed. Every file stays under 4 KB (the scripted level's own program and its
// snapshots while it runs under 8 KB).
//
//     build/qel_fuzz_corpus fuzz/corpus
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <map>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/platform/InputKeys.h"
#include "formats/Arena.h"
#include "formats/Bni.h"
#include "formats/Fti.h"
#include "formats/Glb.h"
#include "formats/Model.h"
#include "formats/Png.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/Snapshot.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/BetaFiles.h"
#include "tests/fixtures/ByteWriter.h"
#include "tests/fixtures/FlcFiles.h"
#include "tests/fixtures/GifFiles.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/fixtures/MveFiles.h"
#include "tests/fixtures/PlayRuntime.h"
#include "tests/fixtures/ProgramPlay.h"
#include "tests/fixtures/ScriptAssembler.h"
#include "tests/fixtures/WavFiles.h"
#include "tests/fixtures/ZipFiles.h"

namespace {

using namespace Qel;
using namespace Qel::Tests;
using Engine::Vector3;
using ByteList = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Add refuses a file of this size or more, unless the caller passes a larger limit.
constexpr std::size_t MaxFileSize = 4096;

// Writes each seed under root_/target/name and counts the files written.
class Corpus {
public:
    explicit Corpus(fs::path root) : root_(std::move(root)) {}

    void Add(const std::string& target, const std::string& name, const ByteList& bytes,
             std::size_t most = MaxFileSize) {
        // The test is >=, so a file of exactly `most` bytes is refused as well.
        if (bytes.size() >= most)
            throw std::length_error(target + "/" + name + " has " + std::to_string(bytes.size()) + " bytes");
        const fs::path folder = root_ / target;
        // Creates the target folder on first use; later calls find that it already exists.
        fs::create_directories(folder);
        // trunc replaces a seed left over from an earlier run instead of appending to it.
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Checked after the write, so both a failed open and a failed write throw.
        if (!out) throw std::runtime_error("cannot write " + (folder / name).string());
        ++written_;
    }
    void AddText(const std::string& target, const std::string& name, const std::string& text,
                 std::size_t most = MaxFileSize) {
        // Copies the characters byte for byte, without any encoding conversion.
        Add(target, name, ByteList(text.begin(), text.end()), most);
    }
    int Written() const { return written_; }

private:
    fs::path root_;
    int written_ = 0;
};

// Drops the last `drop` bytes; drop must not exceed the size.
ByteList Cut(ByteList bytes, std::size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

// Spreads indices below `modulo`; with modulo 9 the first four are 0, 7, 14 % 9 = 5 and (21 + 1) %
// 9 = 4.
ByteList Indices(std::size_t count, int modulo) {
    ByteList out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>((i * 7 + i / 3) % static_cast<std::size_t>(modulo));
    return out;
}

// A GLB laid out by hand: the header, the JSON chunk, a BIN chunk when there is data.
ByteList PackGlb(const std::string& json, const ByteList& bin = {}) {
    ByteWriter w;
    // The JSON chunk's length is the string's byte count, with no padding added.
    w.U32(0x46546C67).U32(2).U32(0).U32(static_cast<std::uint32_t>(json.size())).U32(0x4E4F534A);
    w.Bytes(json.data(), json.size());
    // The BIN chunk is written only for non-empty data, so a scene without buffers has one chunk.
    if (!bin.empty()) w.U32(static_cast<std::uint32_t>(bin.size())).U32(0x004E4942).Bytes(bin);
    return w.Take();
}

// Small enough for the one-byte offset of the animation behind it.
Formats::Model TwoPartModel() {
    Formats::Model m;
    m.Materials = {"RED"};
    // The hull's one face refers to vertices 0, 1 and 2, all of which exist.
    m.Parts.push_back(MakePart("hull", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}}));
    m.Parts.push_back(MakePart("turret", {{0, 0, 1}}, {}));
    m.Bounds = {{0, 0, 0}, {1, 1, 1}};
    return m;
}

// Two frames, with one matrix track and one delta track whose names match the parts of
// TwoPartModel.
AnimationSpec HullAnimation() {
    AnimationSpec spec;
    spec.FrameCount = 2;
    spec.Motion = {{1, 0, 0}, {0, 1, 0}};
    spec.Paths = {{{0, 0, 0}, {1, 1, 1}}};
    TrackSpec matrix;
    matrix.Name = "hull";
    matrix.Base = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    matrix.Matrices.assign(2, MatrixEntries({1, 0, 0}));
    TrackSpec delta;
    delta.Name = "turret";
    delta.Matrix = false;
    delta.First = {{0, 0, 1}};
    delta.Keys = {{1, {{1, 1, 1}}}};
    spec.Tracks = {matrix, delta};
    return spec;
}

// A model, then an animation: the first byte says where the animation starts after it.
ByteList ModelThenAnimation(const ByteList& model, const ByteList& animation) {
    // The offset is a single byte, so a model of 200 bytes gives a first byte of 200 and the
    // animation starts at byte 201.
    if (model.size() > 255) throw std::length_error("model too long for its offset byte");
    ByteList out{static_cast<std::uint8_t>(model.size())};
    out.insert(out.end(), model.begin(), model.end());
    out.insert(out.end(), animation.begin(), animation.end());
    return out;
}

void Archives(Corpus& c) {
    // The empty entry covers an archive member of zero length.
    const std::vector<ArchiveEntry> entries = {{"FIRST", TextEntry("hello")}, {"SECOND", {1, 2, 3, 4}}, {"EMPTY", {}}};
    // The same entries with names of 8 and of 12 bytes.
    c.Add("ArchiveIndex", "names-8", WriteArchive(entries, 8));
    c.Add("ArchiveIndex", "names-12", WriteArchive(entries, 12));

    // 3 × 2 = 6 pixels, which matches the six indices given.
    const SpriteFrame frame{3, 2, 1, 1, {0, 5, 5, 5, 5, 0}};
    c.Add("Bni", "image-and-animation",
          WriteArchive({{"PIC", PlainImage(2, 2, {1, 2, 3, 4})}, {"ANIM", SpriteAnimationEntry({frame, frame})}},
                       Formats::Bni::NameLength));

    c.Add("Fti", "texts", WriteArchive({{"TITLE", TextEntry("Level one")}, {"HELP", TextEntry("Press\nfire")}},
                                       Formats::Fti::NameLength));

    c.Add("Fall3d", "haze-and-pickups",
          WriteArchive({{"HAZE", HazeEntry({{{1, 2, 3, 4}, 2, {5, 6, 7, 8}}})}, {"PICKUPS", PickupEntry({"GUN", "AMMO"})}},
                       12));

    const std::vector<SoundEntry> sounds = {{"BANG", 1, 100, TinyWav()}, {"CLICK", 0, 50, WavBytes(1, 11025, 8, {128, 130})}};
    // The same sounds with the table at two different positions.
    c.Add("Sni", "table-at-20", WriteSoundTable(sounds, 20));
    c.Add("Sni", "table-at-4", WriteSoundTable(sounds, 4));
}

void Pictures(Corpus& c) {
    c.Add("Texture", "plain", PlainImage(3, 2, {1, 2, 3, 4, 5, 6}));
    c.Add("Texture", "stacked", StackedImage(2, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}}));
    // Every frame is 4 × 2 = 8 bytes.
    c.Add("Texture", "delta", DeltaImage(4, 2, {Indices(8, 9), {9, 9, 9, 9, 1, 2, 3, 4}, Indices(8, 5)}));

    const std::vector<TextureTableEntry> table = {
        {"WALL", 0, 0, PlainImage(2, 2, {0, 1, 2, 3})},
        {"FIRE", 0x20000, 0, StackedImage(1, 2, {{1, 2}, {3, 4}})},
        {"GREY", -1, 7, {}},
    };
    // The third entry carries no image bytes.
    c.Add("TextureArchive", "level-table", TextureFile(table));
    ByteWriter older;
    // The same table written straight through WriteTextureTable rather than through TextureFile.
    WriteTextureTable(older, 0, table);
    c.Add("TextureArchive", "older-table", older.Take());

    const SpriteFrame a{4, 3, 2, 1, Indices(12, 4)};
    const SpriteFrame b{2, 2, 0, 0, {7, 7, 7, 7}};
    c.Add("SpriteAnimation", "two-frames", SpriteAnimationBytes({a, b}));

    FontGlyph glyph{2, 1, 3, Indices(12, 3)};
    c.Add("Font", "two-glyphs", FontFile({{'A', glyph}, {'b', FontGlyph{1, 0, 1, {1, 1}}}}));

    // The mask itself has 216,000 bytes, so this seed is accepted only if MaskEntry's output stays
    // under 4096; only bytes 300 to 419 are non-zero, with values 1 to 7.
    ByteList mask(600 * 360, 0);
    for (std::size_t i = 300; i < 420; ++i) mask[i] = static_cast<std::uint8_t>(i % 7 + 1);
    ByteList entry = MaskEntry(mask);
    entry.erase(entry.begin(), entry.begin() + 4); // the fuzz target decodes from byte 0
    c.Add("SniperScreen", "ring", entry);

    ByteList colours(768);
    // The uint8 cast wraps, so the 768 bytes count from 0 to 255 three times.
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<std::uint8_t>(i);
    c.Add("Palette", "full", colours);
    // Prefixes of the full table, of 336 and 579 bytes.
    c.Add("Palette", "arena-colours", ByteList(colours.begin(), colours.begin() + 336));
    c.Add("Palette", "too-many-arena-colours", ByteList(colours.begin(), colours.begin() + 579));

    // 24 bytes, which is exactly six RGBA pixels for the 3 × 2 image.
    const ByteList rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 9, 9, 255, 1, 2, 3, 4, 5, 6, 7, 8};
    c.Add("Png", "rgba-3x2", Formats::Png::Encode(rgba, 3, 2, true));
    c.Add("Png", "rgb-2x3", Formats::Png::Encode(rgba, 2, 3, false));

    GifFile gif;
    gif.Width = 8;
    gif.Height = 6;
    // 12 bytes, or four colours, which matches the pixel indices below 4.
    gif.GlobalTable = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    gif.Extensions = {{0xF9, {1, 2, 3, 4}}};
    gif.Image.Width = 6;
    gif.Image.Height = 5;
    // The 6 × 5 image at (1, 1) reaches column 7 and row 6, so it stays within the 8 × 6 screen.
    gif.Image.Left = 1;
    gif.Image.Top = 1;
    gif.Image.MinimumCodeSize = 2;
    gif.Image.Pixels = Indices(30, 4);
    c.Add("Gif", "offset-image", GifBytes(gif));
    gif.Image.Interlaced = true;
    // 24 bytes, or eight colours, all of them value 5.
    gif.Image.LocalTable = ByteList(24, 5);
    c.Add("Gif", "interlaced-local-table", GifBytes(gif));
    // A 29-byte file whose screen is 65,535 x 65,535: refused before its pixels are allocated.
    c.Add("Gif", "regression-huge-screen",
          {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 1, 2, 3, 4, 5, 6, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0});
}

void Movies(Corpus& c) {
    FlcFile flc;
    flc.Width = 5;
    flc.Height = 3;
    // 5 × 3 = 15 pixel indices below 6.
    const ByteList pixels = Indices(15, 6);
    ByteWriter word;
    word.U16(1).U16(0xFFFF).U16(1).U8(1).U8(0xFE).U8(3).U8(4);
    ByteWriter line;
    line.U16(0).U16(1).U8(1).U8(2).U8(2).U8(8).U8(9);
    // Four frames: colours with a byte run, a second colour chunk with a type 7 chunk, type 12
    // with an empty type 13, and a plain copy.
    flc.Frames = {{ColourChunk({{0, {1, 2, 3, 4, 5, 6}}}), ByteRunChunk(5, 3, pixels)},
                  {ColourChunk({{3, {10, 20, 30}}}, true), FlcSubChunk{7, word.Take()}},
                  {FlcSubChunk{12, line.Take()}, FlcSubChunk{13, {}}},
                  {CopyChunk(pixels)}};
    c.Add("Flc", "every-sub-chunk", FlcBytes(flc));
    // A header of 65,535 x 65,535: refused before 4 GiB of pixels are allocated.
    FlcFile huge;
    huge.Width = 65535;
    huge.Height = 65535;
    c.Add("Flc", "regression-huge-picture", FlcBytes(huge));
    // A picture 0 pixels wide with an uncompressed copy: nothing to copy.
    FlcFile empty;
    empty.Width = 0;
    empty.Height = 4;
    empty.Frames = {{CopyChunk({})}};
    c.Add("Flc", "regression-empty-copy", FlcBytes(empty));

    MveWriter mve;
    // Timer and audio set-up, then video size and palette, two frames, and the end of the stream.
    mve.BeginChunk(0).Timer(33333, 1).InitAudio(1, 7, 22050).EndChunk();
    mve.BeginChunk(2).InitVideo(2, 2).Palette(0, {63, 0, 0, 0, 63, 0}).EndChunk();
    mve.BeginChunk()
        .AudioData(1, 8, {0x64, 0x00, 0x9c, 0xff, 0x01, 0xff})
        .DecodingMap(MveMap({7, 9, 10, 14}))
        .VideoData({0x01, 0x02, 0x01, 0x80, 0xff, 0x00, 0x0f, 0xf0, 0x55, 0xaa, 0x01, 0x02, 0x04, 0x03, 0xe4, 0x00,
                    0x00, 0x80, 0x02, 0x01, 0x03, 0x04, 0xe4, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x05,
                    0x07, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc0, 0x05})
        .ShowFrame()
        .EndChunk();
    mve.BeginChunk().Silence(1, 400).DecodingMap(MveMap({2, 4, 0, 3})).VideoData({0, 0x79, 1}).ShowFrame().EndChunk();
    mve.BeginChunk(5).EndOfStream().EndChunk();
    c.Add("Mve", "two-frames", mve.Bytes());
    // A show-frame opcode whose unread data the file cuts short.
    MveWriter cut;
    cut.BeginChunk().InitVideo(1, 1).Opcode(7, 0, {1, 2, 3, 4}).EndChunk();
    // Cutting the last byte leaves the opcode's data one byte short.
    c.Add("Mve", "regression-cut-show-frame", Cut(cut.Bytes(), 1));
    // Silence the file does not pay for: 17 opcodes of 65,535 pairs each.
    MveWriter loud;
    loud.BeginChunk().InitAudio(1, 0, 22050);
    // 17 × 65,535 = 1,114,095 pairs of silence from a file of a few hundred bytes.
    for (int i = 0; i < 17; ++i) loud.Silence(1, 65535);
    loud.EndChunk();
    c.Add("Mve", "regression-endless-silence", loud.Bytes());

    c.Add("Wav", "mono-8", WavBytes(1, 22050, 8, {128, 140, 120, 128}));
    c.Add("Wav", "tiny", TinyWav());
    // A LIST chunk placed before the format chunk, so a reader must skip chunks it does not know.
    c.Add("Wav", "odd-chunk-first", WavBytes({WavChunk{"LIST", {1, 2, 3}}, FormatChunk(2, 44100, 16), WavChunk{"data", {1, 0, 2, 0}}}));
}

void Models(Corpus& c) {
    const Formats::Model model = TwoPartModel();
    const ByteList animation = AnimationBytes(HullAnimation());
    c.Add("ModelAnimation", "two-parts-two-tracks", ModelThenAnimation(ModelBytes(model, true), animation));
    c.Add("ModelAnimation", "single-part", ModelThenAnimation(ModelBytes(model, false), animation));
    // A corner outside its part's vertices.
    Formats::Model bad;
    bad.Materials = {"RED"};
    // Two vertices, while the face refers to index 2, which is the third.
    bad.Parts.push_back(MakePart("", {{0, 0, 1}, {1, 0, 1}}, {{0, 1, 2, 0}}));
    c.Add("ModelAnimation", "regression-corner-outside-part", ModelThenAnimation(ModelBytes(bad, false), animation));
    // A track whose name field the end of the file cuts: one track, no frames, no paths, the
    // track at 20 with 3 of its 12 name bytes.
    ByteWriter cutName;
    // Twenty bytes of fields and then 3 name bytes: 23 bytes in all.
    cutName.F32(1).U32(1).U32(0).U32(16).U32(0).U8('L').U8('E').U8('G');
    Formats::Model single;
    single.Parts.push_back(MakePart("", {{0, 0, 0}}, {}));
    c.Add("ModelAnimation", "regression-cut-track-name", ModelThenAnimation(ModelBytes(single, false), cutName.Take()));

    CmiSpec cmi;
    cmi.First = {{"guard", ByteList{1, 2, 3}}};
    cmi.Models = {{"TANK", ModelBytes(model, true)}, {"BAD", ModelBytes(bad, false)}};
    // The second arena has empty names and no data.
    cmi.Arenas = {{"A1", true, "A1", "music1", ByteList{9, 9}}, {"A2", false, "", "", std::nullopt}};
    c.Add("Cmi", "models-and-arenas", CmiFile(cmi).Bytes);

    ArenaSpec arena;
    arena.World = SmallWorld();
    arena.Textures = {{"WALL", 0, 0, PlainImage(1, 1, {3})}};
    arena.Models = {{"TANK", ModelBytes(model, true)}};
    arena.Animations = {{"MOVE", animation}};
    arena.Blobs = {{"BLOB", {1, 2, 3}}};
    // Copies of the working arena, each changed in one respect: a bad model, or node 1's Negative
    // link set to 0 with models and animations removed.
    ArenaSpec badModel = arena;
    badModel.Models = {{"BAD", ModelBytes(bad, false)}};
    ArenaSpec cycle = arena;
    cycle.Models.clear();
    cycle.Animations.clear();
    cycle.World.Nodes[1].Negative = 0;
    c.Add("Mto", "one-arena", MtoFile({{"A1", arena}}));
    c.Add("Mto", "bad-model-and-cycle", MtoFile({{"B1", badModel}, {"C1", cycle}}));

    c.Add("BetaWorld", "small", BetaWorldFile(SmallWorld()));
    c.Add("BetaWorld", "regression-bad-nodes", BetaWorldFile(DamagedWorld()));
    Formats::Arena noVertices = DamagedWorld();
    noVertices.Vertices.clear();
    // The damaged world with its vertex list also emptied.
    c.Add("BetaWorld", "regression-no-vertices", BetaWorldFile(noVertices));

    Formats::Glb::Scene scene;
    Formats::Glb::Primitive p;
    p.Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    p.Uvs = {{0, 0}, {1, 0}, {0, 1}};
    // One triangle whose material 0 is the single red material added below, textured by a 1 × 1
    // PNG.
    p.Indices = {0, 1, 2};
    p.Material = 0;
    scene.Meshes.push_back({"tri", {p}});
    Formats::Glb::Material material;
    material.Name = "red";
    material.Colour = {1, 0, 0, 1};
    material.Png = Formats::Png::Encode(ByteList{255, 0, 0, 255}, 1, 1, true);
    scene.Materials.push_back(material);
    c.Add("Glb", "triangle-with-texture", Formats::Glb::Write(scene));
    // A number beyond double range: the JSON library's own range error.
    c.Add("Glb", "regression-number-out-of-range", PackGlb(R"({"asset":{"version":"2.0"},"extras":1e999})"));
}

void Levels(Corpus& c) {
    DtiSpec dti;
    dti.WrapWidth = 4;
    dti.Height = 2;
    dti.Sky = Indices(16, 200);
    dti.Arenas = {{"A1", 0.5f, {{1, 7, 90, {1, 2, 3}, std::string("DOOR"), {}}, {2, 8, 0, {4, 5, 6}, std::nullopt, {7, 8, 9}}}}};
    c.Add("Dti", "one-arena", DtiFile(dti));

    ScriptAssembler a;
    // Two opcode 65 instructions and a jump back to the second of them, then opcode 2, opcode 9
    // and opcode 255 to end the program.
    a.Op(65).U8(2).U8(1).F32(2.5f);
    auto loop = a.Here();
    a.Op(65).U8(2).U8(0).F32(-1.0f);
    a.Op(13).Goto(loop);
    a.Op(2).U32(0).Op(9).Op(255);
    c.Add("ScriptDecoder", "loop", a.Finish());

    // The same body size goes to the assembler and to BetaCmiFile, so that the code offsets agree.
    constexpr int Body = 512;
    ScriptAssembler beta(Body);
    auto path = beta.NewLabel();
    // The positions recorded here are the entry points of the two named scripts.
    const int first = beta.Position();
    beta.Op(2).Data32(path).Op(9);
    const int second = beta.Position();
    beta.Op(255);
    // The path points come after opcode 255 and are reached only through the Data32 reference.
    beta.Bind(path);
    const ByteList points = BetaPathBytes({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    for (std::uint8_t b : points) beta.U8(b);
    BetaCmiSpec spec;
    spec.First = {{"a1$guard_1", first}};
    spec.Second = {{"a1$door", second}};
    spec.Arenas = {{"A1", std::pair<std::string, std::string>{"music", "wind"}}};
    c.Add("BetaCmi", "path-program", BetaCmiFile(spec, beta.Finish(), Body));

    c.AddText("BetaText", "settings", "0 1 2 3\n10 20 30\n1 2 3 4\n5 6 7 8\n9 10 11 12\n13 14 15 16\n");
    // The first line gives a count, and one entry has a trailing comment after ';'.
    c.AddText("BetaText", "arena-list", "3\nA1 ; first\nC1\nB2\n");
    c.AddText("BetaText", "records", "A1\npickup gun 1 2 3\nhidept 1 0 0 0\nB2\ndoor 4 5 6 7 8 9\n");
    c.AddText("BetaText", "teleports", "START 1 2 3\nTOWER -4 5.5 6\n");

    c.AddText("LocalPaths", "both-keys", "[paths]\nbeta=/b\nqel=/q\n");
    // CRLF lines, spaces around the section name, a comment line, and a quoted value whose file
    // text holds doubled backslashes, C:\\Games\\QEL.
    c.AddText("LocalPaths", "quoted", "  [ paths ]  \r\n ; note\r\nqel=\"C:\\\\Games\\\\QEL\"\r\n");
}

void Saves(Corpus& c) {
    // Two mod keys that differ only in case, plus an empty exclusive_size.
    c.AddText("Settings", "defaults-and-families", "master_volume=80\nmusic_filter=True\nmouse_sensitivity=1.1\nfullscreen=Exclusive\nwindow_size=800x600\nexclusive_size=\ndifficulty=7\ngamma=3\nbind.Jump=Space\npad.6=A\ntouch.Fire=Right,0.05,Bottom,0.1,11,11\nmod.HD-Textures=On\nmod.hd-textures=Off\ntextures=Hd\n");
    // A UTF-8 BOM, spaces around key and value, a key repeated in a different case, and a mod
    // value that itself contains '='.
    c.AddText("Settings", "bom-crlf", "\xef""\xbb""\xbf""  gore  =  False  \r\nGore=True\r\nbind.99=X\r\nmod.a=b=On\r\n");
    c.AddText("SaveGame", "level-start", "{\"type\":3,\"level\":7,\"health\":100,\"deaths\":2,\"strike_used\":false,\"time\":\"2024-05-01T13:45:00\"}");
    // Out-of-range numbers, a strike_used given as 1 rather than a boolean, and a nested snapshot.
    c.AddText("SaveGame", "snapshot", "{\"type\":1003,\"level\":5,\"health\":3e10,\"deaths\":-3e10,\"strike_used\":1,\"time\":\"t\",\"snapshot\":{\"b\":[1.5,\"x\",{\"c\":null}],\"a\":true}}");
    // Only the level and a snapshot that is a string.
    c.AddText("SaveGame", "refused", "{\"level\":961,\"snapshot\":\"text\"}");
}

// Level snapshots of the play layout: a level without objects, the same with one object whose
// variables keep only a few keys (a self link, an arena animation), and one whose groups name
// a texture the arena does not have.
void Snapshots(Corpus& c) {
    PlayRuntime play;
    Game::Scripts::ScriptRuntime& runtime = play.Start();
    runtime.CurrentArena = "ROOM1";
    runtime.SecondArena = "HALL1";
    // The runtime's own capture, so the seed matches the layout that loads read.
    const std::string empty = runtime.Capture();
    c.AddText("SnapshotLoad", "no-objects", empty);
    auto document = nlohmann::ordered_json::parse(empty);
    // The objects use the tagged forms #obj, #anim and #fixed and a Yaw given as the string
    // "Infinity".
    document["level"]["objects"] = nlohmann::ordered_json::parse(
        R"([{"type":"CRATE","arena":"ROOM1","variables":{"Position":[10,12,0],"Linked":{"#obj":0},)"
        R"("Yaw":"Infinity","Animation":{"#anim":"OPEN"}}},{"type":"BOXY","arena":"ROOM1","box":[2,3,4],)"
        R"("variables":{"Leader":{"#fixed":"arena:ROOM1"}}}])");
    document["level"]["alien_target"] = nlohmann::ordered_json::parse(R"({"#obj":1})");
    c.AddText("SnapshotLoad", "two-objects", document.dump());
    // Built on the two-object document, so only the group differs from the previous seed.
    document["level"]["groups"] = nlohmann::ordered_json::parse(R"({"ROOM1":{"1":[48,99999]}})");
    c.AddText("SnapshotLoad", "bad-group", document.dump());
}

std::uint16_t KeyMask(std::initializer_list<Engine::Key> keys) {
    std::uint16_t mask = 0;
    // Sets bit number `key`; keys numbered 16 or higher are lost by the uint16 cast.
    for (Engine::Key key : keys) mask = static_cast<std::uint16_t>(mask | 1u << static_cast<int>(key));
    return mask;
}

void Wait(ScriptAssembler& a, float seconds) {
    // Opcode 64 takes one value, the time in seconds.
    a.Op(64).Value(seconds);
}

void Goto(ScriptAssembler& a, ScriptAssembler::Label to) {
    // Opcode 12 is one of the block-ending opcodes in the opcode table.
    a.Op(12).U8(1).Code32(to);
}

// spawn: a point, a type, the code it runs.
void Spawn(ScriptAssembler& a, Vector3 at, const std::string& type, ScriptAssembler::Label code) {
    a.Op(86).Floats({at.X, at.Y, at.Z}).Pstr(type).Code32(code);
}

// Level programs of the scripted play layout: its own, and small ones that spawn (a set-up
// script spawning its own type among them), hit groups, ride and end the level.
void LevelPrograms(Corpus& c) {
    // One shared play fixture serves all the program seeds.
    ProgramPlay& play = ProgramPlay::Shared();
    const Engine::Key F = Engine::Key::Forward, L = Engine::Key::TurnLeft, R = Engine::Key::TurnRight;
    const Engine::Key J = Engine::Key::Jump, S = Engine::Key::Fire;
    // The scripted program keeps its models amid its code: this one seed is larger.
    c.Add("LevelProgram", "own-program",
          play.OwnInput({KeyMask({F}), KeyMask({F}), KeyMask({F, S}), KeyMask({L}), KeyMask({F}), KeyMask({F, J}),
                         KeyMask({R, S}), KeyMask({F})}),
          2 * MaxFileSize);
    const std::string room = SyntheticGame::RoomName(1);
    const Vector3 centre = SyntheticGame::RoomCentre(1);

    {
        // Assembled at the fixture's code base, so that recorded positions are valid offsets into
        // the program.
        ScriptAssembler a(play.CodeBase());
        const auto crate = a.NewLabel();
        const int controller = a.Position();
        const auto loop = a.Here();
        // The crate label is still unbound here; the assembler resolves it at Bind below.
        Spawn(a, centre + Vector3{0, 6, 0}, "CRATE", crate);
        Spawn(a, centre + Vector3{6, 0, 0}, SyntheticGame::EnemyType, crate);
        Wait(a, 0.5f);
        Goto(a, loop);
        const int setUp = a.Position();
        Spawn(a, centre + Vector3{0, 8, 0}, "CRATE", crate);
        // Ends the set-up script before the crate code begins.
        a.Op(9);
        a.Bind(crate);
        a.Op(53).Value(5);
        const auto idle = a.Here();
        Wait(a, 0.2f);
        Goto(a, idle);
        c.Add("LevelProgram", "spawn",
              play.Input(a.Finish(), {{room, controller}, {room + "$CRATE", setUp}}, {KeyMask({F}), KeyMask({S})}));
    }
    {
        // The hit script blasts its own group again: nested hits up to the cap.
        ScriptAssembler a(play.CodeBase());
        const auto hit = a.NewLabel();
        const int controller = a.Position();
        a.Op(99).U8(1).U8(0xFF).Code32(hit);
        const auto loop = a.Here();
        a.Op(178).U8(0).Floats({centre.X, 1, 2, 1, 5, 30}).U8(3);
        Wait(a, 0.5f);
        Goto(a, loop);
        a.Bind(hit);
        a.Op(178).U8(0).Floats({centre.X, 1, 2, 1, 5, 30}).U8(3);
        a.Op(98).U8(1).U8(3);
        a.Op(9);
        c.Add("LevelProgram", "groups",
              play.Input(a.Finish(), {{room, controller}}, {KeyMask({S}), KeyMask({R}), KeyMask({F, S}), KeyMask({F})}));
    }
    {
        ScriptAssembler a(play.CodeBase());
        const auto rideable = a.NewLabel();
        const int controller = a.Position();
        // The spawns are placed relative to the fixture level's start position.
        const Vector3 start = play.Fixture().Level.Dti.StartPosition;
        Spawn(a, start + Vector3{0, 2, 0}, SyntheticGame::WalkerType, rideable);
        Spawn(a, start + Vector3{3, 6, 0}, "XSNOWB", rideable);
        Spawn(a, start + Vector3{-3, 6, 0}, "XE", rideable);
        const auto loop = a.Here();
        Wait(a, 1);
        Goto(a, loop);
        a.Bind(rideable);
        // Every spawned object runs this same instruction before it idles.
        a.Op(116).U32(0x2000000);
        const auto idle = a.Here();
        Wait(a, 0.2f);
        Goto(a, idle);
        c.Add("LevelProgram", "ride",
              play.Input(a.Finish(), {{room, controller}},
                         {KeyMask({F}), KeyMask({F}), KeyMask({F, L}), KeyMask({F, S}), KeyMask({R}), KeyMask({F, J})}));
    }
    {
        ScriptAssembler a(play.CodeBase());
        const int controller = a.Position();
        Wait(a, 2);
        a.Op(131).U8(50);
        const auto loop = a.Here();
        Wait(a, 1);
        Goto(a, loop);
        c.Add("LevelProgram", "end-level", play.Input(a.Finish(), {{room, controller}}, {KeyMask({F})}));
    }
}

// The keys of a snapshot's records that differ from those of a new object: what a load reads
// of an entry without the others is the same for a recreated object, so the seeds stay small.
void Prune(nlohmann::ordered_json& level) {
    using Game::Objects::QelObject;
    // A fresh object packed by the codec gives the default value of every key.
    const Game::Scripts::Snapshot codec({}, {}, nullptr);
    const nlohmann::ordered_json fresh = codec.Pack(QelObject());
    auto prune = [&](nlohmann::ordered_json& record) {
        for (auto it = record.begin(); it != record.end();) {
            const auto same = fresh.find(it.key());
            // erase returns the next iterator, so no key is skipped; keys that the fresh record
            // lacks are always kept.
            if (same != fresh.end() && *same == it.value()) it = record.erase(it);
            else ++it;
        }
    };
    // Prunes each object's variables and each arena's controller and hit_scripts records.
    for (auto& entry : level["objects"]) prune(entry["variables"]);
    for (auto& arena : level["arenas"]) {
        prune(arena["controller"]);
        prune(arena["hit_scripts"]);
    }
}

// Quick saves of the scripted level while it runs: at its start, after a walk, after a walk
// with the chain gun firing; and one refused for a group texture the arena lacks (besides an
// object of a type without a model).
void QuickSaves(Corpus& c) {
    ProgramPlay& play = ProgramPlay::Shared();
    // Built once from the fixture's own input and reused, so every capture starts from the same
    // program.
    Formats::Cmi program = *play.Program(play.OwnInput());
    auto capture = [&](int steps, std::uint16_t keys) {
        // Restarting on every call keeps the captures independent of each other.
        Game::Scripts::ScriptRuntime& runtime = play.Start(program);
        for (int i = 0; i < steps; ++i) play.Play(keys);
        auto document = nlohmann::ordered_json::parse(runtime.Capture());
        Prune(document["level"]);
        return document;
    };
    const std::uint16_t walk = KeyMask({Engine::Key::Forward});
    // Two steps with no keys held.
    c.AddText("SnapshotIntoLevel", "start", capture(2, 0).dump(), 2 * MaxFileSize);
    c.AddText("SnapshotIntoLevel", "walked", capture(120, walk).dump(), 2 * MaxFileSize);
    // Kept so that the refused seed below can be built on top of it.
    auto fired = capture(90, KeyMask({Engine::Key::Forward, Engine::Key::Fire}));
    c.AddText("SnapshotIntoLevel", "fired", fired.dump(), 2 * MaxFileSize);
    fired["level"]["objects"].push_back(
        nlohmann::ordered_json::parse(R"({"type":"NOMODEL","arena":"ROOM1","variables":{"Health":5}})"));
    // The same group with 48 and 99999 as used in the bad-group snapshot seed.
    fired["level"]["groups"] = nlohmann::ordered_json::parse(R"({"ROOM1":{"1":[48,99999]}})");
    c.AddText("SnapshotIntoLevel", "refused", fired.dump(), 2 * MaxFileSize);
}

void Mods(Corpus& c) {
    c.Add("ZipFiles", "top-folder", ZipBytes({{"Pack/", {}},
                                              {"Pack/mod.txt", TextBytes("name=Pack\npriority=3\n")},
                                              {"Pack/textures/A.png", Indices(300, 7), true},
                                              {"Pack/b.bin", TextBytes("bbbbbbbb")}}));
    // Entry names with a parent step, a doubled slash and a drive prefix, along with entries whose
    // extra fields differ from those of the plain ones.
    c.Add("ZipFiles", "drops", ZipBytes({{"mod.txt", TextBytes("name=x\n")},
                                         {"../evil.txt", TextBytes("x")},
                                         {"a//b.png", TextBytes("x")},
                                         {"c:/x.png", TextBytes("x")},
                                         {"big.bin", {}, false, 268435457u, 0u},
                                         {"bomb.bin", {}, false, 1048577u, 10u},
                                         {"more.bin", TextBytes("0123456789"), false, 3u},
                                         {"less.bin", TextBytes("0123456789"), true, 20u}}));
    ByteList badCrc = ZipBytes({{"mod.txt", TextBytes("name=Broken\n")}});
    // Flips bit 5 of byte 37, giving the seed's bad checksum.
    badCrc[37] ^= 0x20;
    c.Add("ZipFiles", "bad-checksum", badCrc);

    // Spaces around '=', a value that contains '=', a priority line commented out with '#', a
    // priority padded with spaces, and a line without '='.
    c.AddText("ModInfo", "all-keys", "name = My Mod\nauthor=Ann\nversion=1.2\ndescription=a=b\n#priority=9\npriority= -3 \nabc\n");
    // An upper-case key, an empty name, and a priority beyond 32-bit range.
    c.AddText("ModInfo", "bom-crlf", "\xEF\xBB\xBFNAME=x\r\nname=\r\npriority=99999999999\r\n");
    const std::u16string wide = u"name=\u00DCber \U0001F600\r\npriority=12\r\n";
    ByteList utf16{0xFF, 0xFE};
    // Little-endian, low byte first, after the FF FE mark; the emoji takes two code units.
    for (char16_t u : wide) {
        utf16.push_back(static_cast<std::uint8_t>(u & 0xFF));
        utf16.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    c.Add("ModInfo", "utf16", utf16);
    // Seventeen bytes: the four-byte big-endian UTF-32 mark and then 13 bytes, so the last code
    // unit is cut short.
    c.Add("ModInfo", "utf32-be-broken", ByteList{0, 0, 0xFE, 0xFF, 0, 0, 0, 'n', 0, 0x11, 0, 0, 0, 0, 0, '=', 0xD8});
}

} // namespace

int main(int argc, char** argv) {
    try {
        // Without an argument, writes into the source tree's fuzz/corpus.
        const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::path(QEL_SOURCE_DIR) / "fuzz" / "corpus";
        Corpus corpus(root);
        Archives(corpus);
        Pictures(corpus);
        Movies(corpus);
        Models(corpus);
        Levels(corpus);
        Saves(corpus);
        Snapshots(corpus);
        LevelPrograms(corpus);
        QuickSaves(corpus);
        Mods(corpus);
        std::cout << corpus.Written() << " files written below " << root.string() << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "qel_fuzz_corpus: " << e.what() << "\n";
        return 1;
    }
}
