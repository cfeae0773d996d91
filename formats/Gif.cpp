/*
 * Decodes the first image of a GIF into a screen-sized buffer of palette indices. Parse reads the
 * logical screen and its colour table and skips extension blocks. At the first image descriptor it
 * loads any local colour table over the palette, joins the image's data sub-blocks and hands them
 * to Decode. Decode runs LZW through CodeReader and places each row at its screen row from
 * RowOrder. A file that is not a GIF, ends inside an extension, has an unknown block or holds no
 * image gives nothing.
 */
#include "formats/Gif.h"

#include <algorithm>
#include <cstring>

#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "formats/Bin.h"

namespace Qel::Formats {
namespace {

constexpr int MaxCodes = 4096;

// Copies a colour table of `colours` RGB triples at `at` into the palette (zero beyond it).
void ReadTable(Bytes bytes, std::int64_t at, int colours, std::array<std::uint8_t, 768>& palette) {
    Bin::Check(bytes, at, 3 * static_cast<std::int64_t>(colours));
    // Zeroing first leaves entries past a short table black; colours is at most 256, so the copy
    // never exceeds the 768-byte palette.
    palette.fill(0);
    std::memcpy(palette.data(), bytes.data() + at, static_cast<std::size_t>(3 * colours));
}

// The data sub-blocks from `at` joined, up to the zero-length one or the end of the file.
std::vector<std::uint8_t> JoinSubBlocks(Bytes bytes, std::int64_t at) {
    std::vector<std::uint8_t> joined;
    const auto length = static_cast<std::int64_t>(bytes.size());
    while (at < length) {
        const int n = bytes[static_cast<std::size_t>(at++)];
        if (n == 0) break;
        // A last sub-block cut short by the end of the file adds only the bytes present.
        const std::int64_t take = std::min<std::int64_t>(n, length - at);
        joined.insert(joined.end(), bytes.begin() + at, bytes.begin() + at + take);
        at += take;
    }
    return joined;
}

// The screen row of each image row: the identity, or the four passes of an interlaced image.
std::vector<std::int64_t> RowOrder(int height, bool interlaced) {
    std::vector<std::int64_t> rows;
    rows.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int r = 0; r < height; ++r) rows.push_back(r);
        return rows;
    }
    // For an interlaced image of height 10 this gives screen rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    const int starts[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int r = starts[pass]; r < height; r += steps[pass]) rows.push_back(r);
    return rows;
}

// Least significant bit first.
class CodeReader {
public:
    explicit CodeReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    // The next code of `width` bits, or -1 when the data ends first.
    int Next(int width) {
        // bit_ counts the bits already used across the whole buffer; a code with fewer bits left
        // than its width is not partly read.
        if (bit_ + static_cast<std::uint64_t>(width) > 8 * static_cast<std::uint64_t>(bytes_.size())) return -1;
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit_)
            code |= ((bytes_[bit_ >> 3] >> (bit_ & 7)) & 1) << i;
        return code;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::uint64_t bit_ = 0;
};

struct Image {
    std::int64_t Left, Top, Width, Height;
    bool Interlaced;
};

void Decode(Gif& gif, const Image& image, int minimumCodeSize, const std::vector<std::uint8_t>& data) {
    // Codes go up to 12 bits, so the starting width, minimumCodeSize + 1, must not exceed 12.
    if (minimumCodeSize >= 12)
        throw Engine::FormatError(Engine::Cat("GIF minimum code size ", minimumCodeSize, " is above 11"));
    const std::int64_t total = image.Width * image.Height;
    if (total == 0) return;
    const std::vector<std::int64_t> rows = RowOrder(static_cast<int>(image.Height), image.Interlaced);

    // Where the decoded pixels go: image column x of image row `row`.
    std::int64_t written = 0, x = 0, row = 0;
    auto emit = [&](std::uint8_t index) {
        const std::int64_t sx = image.Left + x, sy = image.Top + rows[static_cast<std::size_t>(row)];
        // Pixels past the screen's right or bottom edge are dropped but still counted, so the
        // decode keeps its place in the image.
        if (sx < gif.Width && sy < gif.Height) gif.Pixels[static_cast<std::size_t>(sy * gif.Width + sx)] = index;
        ++written;
        if (++x == image.Width) {
            x = 0;
            ++row;
        }
    };

    // With minimum code size 8, codes 0 to 255 are literals, 256 clears the table, 257 ends the
    // data and new strings start at 258.
    const int clear = 1 << minimumCodeSize;
    const int end = clear + 1;
    const int firstFree = clear + 2;
    std::array<std::int16_t, MaxCodes> prefix{};
    std::array<std::uint8_t, MaxCodes> suffix{};
    std::array<std::uint8_t, MaxCodes> head{}; // the first index of each code's string
    for (int c = 0; c < clear; ++c) {
        prefix[static_cast<std::size_t>(c)] = -1;
        suffix[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
        head[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
    }
    std::array<std::uint8_t, MaxCodes + 1> stack{};

    CodeReader reader(data);
    int width = minimumCodeSize + 1;
    int next = firstFree;
    int previous = -1;
    while (written < total) {
        const int code = reader.Next(width);
        if (code < 0 || code == end) break;
        if (code == clear) {
            width = minimumCodeSize + 1;
            next = firstFree;
            previous = -1;
            continue;
        }
        if (previous < 0) {
            // The first code after a clear has no previous string to extend, so only a literal can
            // stand there.
            if (code >= clear) throw Engine::FormatError(Engine::Cat("GIF code ", code, " after a clear is not a literal"));
            emit(static_cast<std::uint8_t>(code));
            previous = code;
            continue;
        }
        if (code > next) throw Engine::FormatError(Engine::Cat("GIF code ", code, " is above the next free code ", next));

        // The string of the code (for the code about to be made: the previous string and its
        // own first index), written out from the front.
        std::size_t depth = 0;
        const std::uint8_t first = code == next ? head[static_cast<std::size_t>(previous)]
                                                : head[static_cast<std::size_t>(code)];
        // A code equal to the one not yet made decodes as the previous string plus that string's
        // first index: after AB it gives ABA.
        if (code == next) stack[depth++] = first;
        // The chain runs from the last index back to the literal, so the stack is popped to emit
        // the string front to back.
        for (int c = code == next ? previous : code; c >= 0; c = prefix[static_cast<std::size_t>(c)])
            stack[depth++] = suffix[static_cast<std::size_t>(c)];
        while (depth > 0 && written < total) emit(stack[--depth]);

        // Once 4096 codes exist the table stays frozen until the next clear, and the width stays
        // 12.
        if (next < MaxCodes) {
            prefix[static_cast<std::size_t>(next)] = static_cast<std::int16_t>(previous);
            suffix[static_cast<std::size_t>(next)] = first;
            head[static_cast<std::size_t>(next)] = head[static_cast<std::size_t>(previous)];
            // The width grows once the code just added fills it: at width 9, adding code 511 makes
            // the next free code 512 and the width 10.
            if (next == (1 << width) - 1 && width < 12) ++width;
            ++next;
        }
        previous = code;
    }
}

} // namespace

std::optional<Gif> Gif::Parse(SharedBytes file) {
    if (!file) return std::nullopt;
    const Bytes bytes(*file);
    if (bytes.size() <= 12 || std::memcmp(bytes.data(), "GIF", 3) != 0) return std::nullopt;
    Gif gif;
    gif.Data = file;
    gif.Width = Bin::U16(bytes, 6);
    gif.Height = Bin::U16(bytes, 8);
    // The screen size is checked before Pixels is allocated from it.
    if (gif.Width > MaxSide || gif.Height > MaxSide)
        throw Engine::FormatError(Engine::Cat("GIF screen of ", gif.Width, "x", gif.Height, ", over ", MaxSide, "x", MaxSide));
    const std::uint8_t screenFlags = bytes[10];
    std::int64_t at = 13;
    if (screenFlags & 0x80) {
        // The low three flag bits n give a table of 2 << n colours, so n 7 means 256.
        const int colours = 2 << (screenFlags & 7);
        ReadTable(bytes, at, colours, gif.Palette);
        at += 3 * colours;
    }

    const auto length = static_cast<std::int64_t>(bytes.size());
    while (at < length) {
        const std::uint8_t block = bytes[static_cast<std::size_t>(at++)];
        if (block == '!') {
            // The extension's label byte is skipped, then its sub-blocks up to the zero-length
            // one.
            ++at; // the label
            for (;;) {
                if (at >= length) return std::nullopt;
                const int n = bytes[static_cast<std::size_t>(at++)];
                if (n == 0) break;
                at += n;
            }
        } else if (block == ',') {
            Image image{};
            image.Left = Bin::U16(bytes, at);
            image.Top = Bin::U16(bytes, at + 2);
            image.Width = Bin::U16(bytes, at + 4);
            image.Height = Bin::U16(bytes, at + 6);
            const std::uint8_t flags = Bin::U8(bytes, at + 8);
            at += 9;
            image.Interlaced = (flags & 0x40) != 0;
            if (flags & 0x80) {
                const int colours = 2 << (flags & 7);
                ReadTable(bytes, at, colours, gif.Palette);
                at += 3 * colours;
            }
            const int minimumCodeSize = Bin::U8(bytes, at++);
            // Pixels cover the whole screen, zeroed, and the image is placed inside at its left
            // and top offsets.
            gif.Pixels.assign(static_cast<std::size_t>(gif.Width) * static_cast<std::size_t>(gif.Height), 0);
            Decode(gif, image, minimumCodeSize, JoinSubBlocks(bytes, at));
            return gif;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<Gif> Gif::Load(const std::filesystem::path& path) {
    return Parse(Engine::ReadAllBytes(path));
}

} // namespace Qel::Formats
