// PNG decoding and encoding by this codec beside libpng on the same images and the same zlib
// level. The *VsLibpng benchmarks run both in one loop and report "ratio" = this codec's time
// over libpng's (below 1: faster than libpng).
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

#include "engine/core/Random.h"
#include "formats/Png.h"

using Qel::Formats::Png;
using ByteVector = std::vector<std::uint8_t>;

namespace {

// A texture-like picture: smooth gradients, a pattern and some noise, alpha varying.
ByteVector MakePicture(int width, int height) {
    // A fixed seed gives the same picture on every run, so the cached files and the codec
    // comparisons can be repeated.
    Qel::Engine::Random random(12345);
    // The size is computed in std::size_t; for example, 1024 x 1024 x 4 gives 4,194,304 bytes.
    ByteVector rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4;
            int noise = random.Next(8);
            // The gradient plus noise can pass 255, and the uint8_t cast then wraps it modulo 256.
            p[0] = static_cast<std::uint8_t>(x * 255 / width + noise);
            p[1] = static_cast<std::uint8_t>(y * 255 / height + noise);
            // The blue channel is a checkerboard of 16-pixel squares that adds 96 on odd squares,
            // plus a (x ^ y) % 32 pattern. For example, x = 20 and y = 3 give 96 + 23 = 119.
            p[2] = static_cast<std::uint8_t>(((x / 16 + y / 16) & 1) * 96 + (x ^ y) % 32);
            // Alpha falls from 255 to 192 and repeats every 64 steps along x + y; for example, x +
            // y = 70 gives 255 - 6 = 249.
            p[3] = static_cast<std::uint8_t>(255 - ((x + y) & 63));
        }
    return rgba;
}

// A read cursor over a byte vector, handed to libpng as its I/O pointer.
struct MemoryReader {
    const ByteVector* data;
    std::size_t at;
};

// libpng's read callback copies the next `length` bytes and advances `at`. A request past the end
// calls png_error, which long-jumps back to the setjmp in LibpngDecode.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (reader->at + length > reader->data->size()) png_error(png, "read past the end");
    std::memcpy(out, reader->data->data() + reader->at, length);
    reader->at += length;
}

// libpng's write callback appends each piece of output to the vector given as the I/O pointer.
void WriteToMemory(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<ByteVector*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The flush does nothing, because the output already lives in memory.
void Flush(png_structp) {}

// libpng decoding to 8-bit RGBA, the same output as Png::Decode.
ByteVector LibpngDecode(const ByteVector& file, std::uint32_t& width, std::uint32_t& height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ByteVector rgba;
    std::vector<png_bytep> rows;
    // setjmp returns 0 on the first pass. A later libpng error jumps back here with a nonzero
    // value, and this branch frees both structs and throws.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("libpng could not decode");
    }
    MemoryReader reader{&file, 0};
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    int type = png_get_color_type(png, info);
    // Gray input is widened to RGB, and a 0xFF alpha byte is added where the colour type has no
    // alpha, so these types come out at 4 bytes a pixel.
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(type & PNG_COLOR_MASK_ALPHA)) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // The transforms requested above take effect only after this update, before the rows are read.
    png_read_update_info(png, info);
    rgba.resize(static_cast<std::size_t>(width) * height * 4);
    rows.resize(height);
    // Each row pointer points into the single rgba buffer, width * 4 bytes past the one before.
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = rgba.data() + static_cast<std::size_t>(y) * width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return rgba;
}

// libpng encoding of 8-bit RGB or RGBA at zlib's default level; without filters unless
// `filtered`, so that both codecs compress the same rows.
ByteVector LibpngEncode(const ByteVector& rgba, int width, int height, bool alpha, bool filtered = false) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ByteVector out;
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not encode");
    }
    // Half the raw size is reserved as a starting guess; WriteToMemory grows the vector beyond it
    // if needed.
    out.reserve(rgba.size() / 2);
    png_set_write_fn(png, &out, WriteToMemory, Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, Z_DEFAULT_COMPRESSION);
    // Filtered output lets libpng choose among all row filters, while unfiltered output uses
    // filter type none on every row.
    png_set_filter(png, 0, filtered ? PNG_ALL_FILTERS : PNG_FILTER_NONE);
    png_write_info(png, info);
    // For RGB output, the filler tells libpng that each input pixel has a fourth byte to strip, so
    // the RGBA buffer can be passed unchanged.
    if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < height; ++y)
        rows[static_cast<std::size_t>(y)] =
            const_cast<png_bytep>(rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Holds one source picture and its two encodings: this codec's unfiltered file and libpng's
// filtered one.
struct PngPicture {
    int width, height;
    ByteVector rgba;
    ByteVector unfiltered; // written by this codec, rows without filters
    ByteVector filtered;   // written by libpng with its adaptive row filters
};

// Pictures are cached by side length. The first request builds the picture and both encodings, and
// later requests return the cached entry; std::map keeps references valid when other sizes are
// added.
const PngPicture& PictureOf(int size) {
    static std::map<int, PngPicture> cache;
    auto found = cache.find(size);
    if (found != cache.end()) return found->second;
    PngPicture p{size, size, MakePicture(size, size), {}, {}};
    p.unfiltered = Png::Encode(p.rgba, size, size, true);
    p.filtered = LibpngEncode(p.rgba, size, size, true, true);
    return cache.emplace(size, std::move(p)).first->second;
}

using SteadyClock = std::chrono::steady_clock;

// Turns the summed times into microseconds per iteration for each codec, with "ratio" = ours /
// theirs (0 if libpng's total is 0). Items count 2 x pixels per iteration because both codecs
// process the picture, so 1024 x 1024 gives 2,097,152.
void ReportRatio(benchmark::State& state, SteadyClock::duration ours, SteadyClock::duration theirs, std::size_t pixels) {
    const double o = std::chrono::duration<double, std::micro>(ours).count();
    const double t = std::chrono::duration<double, std::micro>(theirs).count();
    const double n = static_cast<double>(state.iterations());
    state.counters["qel_us"] = o / n;
    state.counters["libpng_us"] = t / n;
    state.counters["ratio"] = t > 0 ? o / t : 0;
    state.SetItemsProcessed(state.iterations() * 2 * static_cast<std::int64_t>(pixels));
}

// range(0): side length; range(1): 0 = decode our unfiltered file, 1 = libpng's filtered one.
void BM_DecodeVsLibpng(benchmark::State& state) {
    const PngPicture& picture = PictureOf(static_cast<int>(state.range(0)));
    const ByteVector& file = state.range(1) ? picture.filtered : picture.unfiltered;
    std::uint32_t w = 0, h = 0;
    // Before timing, both decoders must reproduce the source pixels. If they disagree,
    // SkipWithError is called before the loop, and the timed loop is then not entered.
    if (Png::Decode(file).Rgba != picture.rgba || LibpngDecode(file, w, h) != picture.rgba)
        state.SkipWithError("the codecs disagree");
    SteadyClock::duration ours{}, theirs{};
    // Both codecs run in the same iteration, each between its own pair of clock reads, so the
    // ratio compares them under the same conditions.
    for (auto _ : state) {
        auto t0 = SteadyClock::now();
        benchmark::DoNotOptimize(Png::Decode(file));
        auto t1 = SteadyClock::now();
        benchmark::DoNotOptimize(LibpngDecode(file, w, h));
        auto t2 = SteadyClock::now();
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    ReportRatio(state, ours, theirs, picture.rgba.size() / 4);
}
// ArgsProduct makes four runs: sizes 256 and 1024, each decoding the unfiltered and the filtered
// file.
BENCHMARK(BM_DecodeVsLibpng)->ArgsProduct({{256, 1024}, {0, 1}})->ArgNames({"size", "filtered"})->Unit(benchmark::kMillisecond);

// range(1): 1 = RGBA, 0 = RGB.
void BM_EncodeVsLibpng(benchmark::State& state) {
    const PngPicture& picture = PictureOf(static_cast<int>(state.range(0)));
    const bool alpha = state.range(1) != 0;
    SteadyClock::duration ours{}, theirs{};
    std::size_t ourBytes = 0, theirBytes = 0;
    for (auto _ : state) {
        auto t0 = SteadyClock::now();
        ByteVector a = Png::Encode(picture.rgba, picture.width, picture.height, alpha);
        auto t1 = SteadyClock::now();
        ByteVector b = LibpngEncode(picture.rgba, picture.width, picture.height, alpha);
        auto t2 = SteadyClock::now();
        ours += t1 - t0;
        theirs += t2 - t1;
        // The byte counters keep the sizes from the last iteration.
        ourBytes = a.size();
        theirBytes = b.size();
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
    }
    ReportRatio(state, ours, theirs, picture.rgba.size() / 4);
    state.counters["qel_bytes"] = static_cast<double>(ourBytes);
    state.counters["libpng_bytes"] = static_cast<double>(theirBytes);
}
BENCHMARK(BM_EncodeVsLibpng)->ArgsProduct({{256, 1024}, {0, 1}})->ArgNames({"size", "alpha"})->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state) {
    const PngPicture& picture = PictureOf(static_cast<int>(state.range(0)));
    // This decodes libpng's filtered file, so every row filter type libpng picked gets exercised.
    for (auto _ : state) benchmark::DoNotOptimize(Png::Decode(picture.filtered));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(picture.rgba.size() / 4));
}
BENCHMARK(BM_Decode)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& state) {
    const PngPicture& picture = PictureOf(static_cast<int>(state.range(0)));
    // This always encodes RGBA, the same call used to build the cached unfiltered file.
    for (auto _ : state) benchmark::DoNotOptimize(Png::Encode(picture.rgba, picture.width, picture.height, true));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(picture.rgba.size() / 4));
}
BENCHMARK(BM_Encode)->Arg(1024)->Unit(benchmark::kMillisecond);

} // namespace
