/*
 * Reads and writes PNG images through zlib. Decode walks the chunks, keeping the IHDR fields and
 * the IDAT spans until IEND. It inflates the joined IDAT data into one buffer sized for both the
 * raw rows and RGBA, undoes the row filters in place and widens the pixels to RGBA in that same
 * buffer. Encode writes the signature and IHDR, streams filter-0 rows through deflate into a
 * staging buffer appended to the output, then fills in the IDAT length and CRC and appends IEND.
 * SSE2 paths replace some scalar loops when the compiler targets SSE2.
 */
#include "formats/Png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/Errors.h"
#include "engine/core/Format.h"

namespace Qel::Formats {

using Engine::Cat;
using Engine::FormatError;

namespace {

constexpr std::array<std::uint8_t, 8> Signature = {137, 80, 78, 71, 13, 10, 26, 10};
// Size of the deflate output buffer; it is drained into the output whenever it fills.
constexpr uInt StagingSize = 64 * 1024;

// The CRC-32 table of the PNG standard (reflected polynomial 0xEDB88320), built at compile time.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // Bit-reflected: shift right, and XOR the polynomial in when the bit shifted out was set.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> CrcTable = MakeCrcTable();

// Continues a CRC over more bytes; start with all ones and invert the final value.
std::uint32_t Crc(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) crc = CrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

void PutU32Be(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v >> 24);
    at[1] = static_cast<std::uint8_t>(v >> 16);
    at[2] = static_cast<std::uint8_t>(v >> 8);
    at[3] = static_cast<std::uint8_t>(v);
}

std::int32_t S32Be(const std::uint8_t* at) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
                                     static_cast<std::uint32_t>(at[2]) << 8 | static_cast<std::uint32_t>(at[3]));
}

// Fills in the length and CRC of a chunk whose type and `length` data bytes already lie at
// `start` + 4 in `out`, and returns the position after its CRC.
std::size_t WriteChunk(std::vector<std::uint8_t>& out, std::size_t start, std::size_t length) {
    PutU32Be(out.data() + start, static_cast<std::uint32_t>(length));
    // The CRC covers the four type bytes and the data, but not the length field.
    std::uint32_t crc = ~Crc(0xFFFFFFFFu, out.data() + start + 4, length + 4);
    // The CRC follows the length, type and data. For IHDR at start 8 with 13 data bytes, it goes
    // at 29 and the next chunk starts at 33.
    PutU32Be(out.data() + start + 8 + length, crc);
    return start + 12 + length;
}

struct Header {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    int ColourType = 0;
};

Header ReadHeader(const std::uint8_t* data, std::int32_t length) {
    // Needs at least 13 bytes so data[12] is in range. Byte 8 is the bit depth and byte 12 the
    // interlace method.
    if (length <= 12 || data[8] != 8 || data[12] != 0)
        throw FormatError("PNG not of 8-bit channels, or interlaced");
    return {S32Be(data), S32Be(data + 4), data[9]};
}

int BytesPerPixel(int colourType) {
    switch (colourType) {
    // Grey is 0, RGB 2, grey with alpha 4 and RGBA 6. Palette images (3) and any other type throw.
    case 0: return 1;
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: throw FormatError(Cat("PNG colour type ", colourType, " not read"));
    }
}

struct Span {
    const std::uint8_t* Data;
    std::size_t Size;
};

// Inflates the joined data chunks as one zlib stream into exactly `size` bytes at `out`; data
// beyond is ignored.
void Inflate(const std::vector<Span>& chunks, std::uint8_t* out, std::size_t size) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw std::runtime_error("PNG: zlib could not start");
    zs.next_out = out;
    zs.avail_out = static_cast<uInt>(size);
    int result = Z_OK;
    for (const Span& c : chunks) {
        zs.next_in = const_cast<Bytef*>(c.Data);
        zs.avail_in = static_cast<uInt>(c.Size);
        // Inflates until this chunk's input or the whole output is used up. Stream end or any
        // error leaves the loop, because result is then no longer Z_OK.
        while (zs.avail_in > 0 && zs.avail_out > 0) {
            result = inflate(&zs, Z_NO_FLUSH);
            if (result != Z_OK) break;
        }
        if (zs.avail_out == 0 || result != Z_OK) break;
    }
    // The message is copied before inflateEnd releases the stream.
    std::string message = zs.msg ? zs.msg : "";
    bool full = zs.avail_out == 0;
    inflateEnd(&zs);
    // A full output is success, even if an error or stream end came after it.
    if (full) return;
    if (result == Z_DATA_ERROR || result == Z_NEED_DICT)
        throw FormatError(Cat("PNG image data: ", message.empty() ? "not a zlib stream" : message));
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    // Reached when the stream ended early or the chunks ran out before the rows were full.
    throw std::out_of_range("PNG image data ends before the last row");
}

template <int Bpp> void UnfilterSub(std::uint8_t* row, std::size_t length) {
    // The first Bpp bytes have no left neighbour (taken as 0) and stay as they are. The byte
    // arithmetic wraps modulo 256.
    for (std::size_t i = Bpp; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - Bpp]);
}

void UnfilterUp(std::uint8_t* row, const std::uint8_t* prior, std::size_t length) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Up has no dependency inside a row, so 16 bytes are added at once.
    for (; i + 16 <= length; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(x, b));
    }
#else
    for (; i + 16 <= length; i += 16)
        for (std::size_t j = 0; j < 16; ++j) row[i + j] = static_cast<std::uint8_t>(row[i + j] + prior[i + j]);
#endif
    for (; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
}

template <int Bpp> void UnfilterAverage(std::uint8_t* row, const std::uint8_t* prior, std::size_t length) {
    // The left neighbour is 0 for the first pixel, so these bytes add half of the byte above.
    for (std::size_t i = 0; i < Bpp && i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (prior[i] >> 1));
    for (std::size_t i = Bpp; i < length; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - Bpp] + prior[i]) >> 1));
}

// The predictor nearest to left + up - upper-left; ties go to left, then up.
inline int Paeth(int a, int b, int c) {
    // Example: a = 10, b = 20, c = 15 gives p = 15, pa = 5, pb = 5, pc = 0, so c is returned.
    int p = a + b - c;
    int pa = p > a ? p - a : a - p;
    int pb = p > b ? p - b : b - p;
    int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

template <int Bpp> void UnfilterPaeth(std::uint8_t* row, const std::uint8_t* prior, std::size_t length) {
    for (std::size_t i = 0; i < Bpp && i < length; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + Paeth(0, prior[i], 0));
    for (std::size_t i = Bpp; i < length; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + Paeth(row[i - Bpp], prior[i], prior[i - Bpp]));
}

#if defined(__SSE2__)
// Three- and four-byte pixels: one pixel's channels at a time in the lanes of a vector. Each
// pixel depends on the one to its left, so the row itself stays sequential.
template <int Bpp> inline __m128i LoadPixel(const std::uint8_t* p) {
    std::int32_t v = 0;
    // Copies Bpp bytes into the low lanes. For 3-byte pixels the fourth lane is zero.
    std::memcpy(&v, p, Bpp);
    return _mm_cvtsi32_si128(v);
}
template <int Bpp> inline void StorePixel(std::uint8_t* p, __m128i v) {
    std::int32_t x = _mm_cvtsi128_si32(v);
    // Only Bpp bytes are written back, so the next pixel's first byte is untouched.
    std::memcpy(p, &x, Bpp);
}

template <int Bpp> void UnfilterSubWide(std::uint8_t* row, std::size_t length) {
    __m128i a = _mm_setzero_si128();
    for (std::size_t i = 0; i < length; i += Bpp) {
        // a holds the previous reconstructed pixel. Each lane adds it with byte wrap.
        a = _mm_add_epi8(a, LoadPixel<Bpp>(row + i));
        StorePixel<Bpp>(row + i, a);
    }
}

template <int Bpp> void UnfilterAverageWide(std::uint8_t* row, const std::uint8_t* prior, std::size_t length) {
    const __m128i one = _mm_set1_epi8(1);
    __m128i a = _mm_setzero_si128();
    for (std::size_t i = 0; i < length; i += Bpp) {
        __m128i b = LoadPixel<Bpp>(prior + i);
        // _mm_avg_epu8 rounds up; take back the half where a + b is odd.
        __m128i average = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        a = _mm_add_epi8(LoadPixel<Bpp>(row + i), average);
        StorePixel<Bpp>(row + i, a);
    }
}

inline __m128i Abs16(__m128i v) {
    // Absolute value as max(v, -v). The lanes stay within ±510, so negation cannot overflow.
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}
inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    // Bitwise choice per lane. Compare masks are all ones or all zeros.
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

template <int Bpp> void UnfilterPaethWide(std::uint8_t* row, const std::uint8_t* prior, std::size_t length) {
    const __m128i zero = _mm_setzero_si128();
    // For the first pixel, left and upper-left start at zero, as in the scalar path.
    __m128i a = zero, c = zero; // 16-bit lanes
    for (std::size_t i = 0; i < length; i += Bpp) {
        __m128i b = _mm_unpacklo_epi8(LoadPixel<Bpp>(prior + i), zero);
        __m128i x = _mm_unpacklo_epi8(LoadPixel<Bpp>(row + i), zero);
        // With p = a + b - c: |p - a| = |b - c|, |p - b| = |a - c|, |p - c| = |b - c + a - c|.
        __m128i pa = _mm_sub_epi16(b, c);
        __m128i pb = _mm_sub_epi16(a, c);
        __m128i pc = Abs16(_mm_add_epi16(pa, pb));
        pa = Abs16(pa);
        pb = Abs16(pb);
        __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        // Testing pb first and pa last gives the scalar tie order: left, then up, then upper-left.
        __m128i nearest = Select(_mm_cmpeq_epi16(smallest, pb), b, c);
        nearest = Select(_mm_cmpeq_epi16(smallest, pa), a, nearest);
        // Masking to 8 bits gives the byte wrap. a keeps the 16-bit lanes for the next pixel.
        a = _mm_and_si128(_mm_add_epi16(x, nearest), _mm_set1_epi16(0xFF));
        StorePixel<Bpp>(row + i, _mm_packus_epi16(a, a));
        c = b;
    }
}
#endif

// Undoes the row filters in place; `raw` holds `height` rows of a filter byte and `rowBytes`.
template <int Bpp> void Unfilter(std::uint8_t* raw, std::size_t rowBytes, std::int32_t height) {
    // A zero row serves as the row above the first one, so Up, Average and Paeth see 0 there.
    std::vector<std::uint8_t> zeros(rowBytes, 0);
    const std::uint8_t* prior = zeros.data();
    for (std::int32_t y = 0; y < height; ++y) {
        // Each stored line is one filter byte followed by rowBytes of pixel data.
        std::uint8_t* line = raw + static_cast<std::size_t>(y) * (rowBytes + 1);
        std::uint8_t* row = line + 1;
        switch (line[0]) {
        case 0: break;
#if defined(__SSE2__)
        // Bpp is a compile-time constant. Pixels of three and four bytes take the vector path,
        // narrower ones the scalar path.
        case 1: Bpp >= 3 ? UnfilterSubWide<Bpp>(row, rowBytes) : UnfilterSub<Bpp>(row, rowBytes); break;
        case 2: UnfilterUp(row, prior, rowBytes); break;
        case 3:
            Bpp >= 3 ? UnfilterAverageWide<Bpp>(row, prior, rowBytes) : UnfilterAverage<Bpp>(row, prior, rowBytes);
            break;
        case 4:
            Bpp >= 3 ? UnfilterPaethWide<Bpp>(row, prior, rowBytes) : UnfilterPaeth<Bpp>(row, prior, rowBytes);
            break;
#else
        case 1: UnfilterSub<Bpp>(row, rowBytes); break;
        case 2: UnfilterUp(row, prior, rowBytes); break;
        case 3: UnfilterAverage<Bpp>(row, prior, rowBytes); break;
        case 4: UnfilterPaeth<Bpp>(row, prior, rowBytes); break;
#endif
        // Filter types above 4 are rejected.
        default: throw FormatError(Cat("PNG row filter ", static_cast<int>(line[0])));
        }
        // The next row's prior is this row, already reconstructed.
        prior = row;
    }
}

// Expands the unfiltered rows at the front of `buffer` to RGBA in the same buffer. RGBA rows
// move toward the front; narrower pixels are widened from the last one backwards, where each
// pixel's RGBA never reaches bytes of a pixel not yet widened.
void ToRgba(std::uint8_t* buffer, std::int32_t width, std::int32_t height, int bpp) {
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t stride = w * static_cast<std::size_t>(bpp) + 1;
    // Here each row only drops its filter byte. Its destination y·w·4 never lies past its source
    // y·stride + 1, so forward copies in row order read nothing already overwritten.
    if (bpp == 4) {
        for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
            std::memmove(buffer + y * w * 4, buffer + y * stride + 1, w * 4);
        return;
    }
    // Example: width 2, one byte per pixel, so stride is 3. Pixel x = 1 reads byte 2 and writes
    // bytes 4 to 7, then pixel x = 0 reads byte 1 and writes bytes 0 to 3.
    for (std::size_t y = static_cast<std::size_t>(height); y-- > 0;) {
        const std::uint8_t* src = buffer + y * stride + 1;
        std::uint8_t* dst = buffer + y * w * 4;
        for (std::size_t x = w; x-- > 0;) {
            std::uint8_t r, g, b, a;
            switch (bpp) {
            case 1: r = g = b = src[x]; a = 255; break;
            case 2: r = g = b = src[2 * x]; a = src[2 * x + 1]; break;
            default: r = src[3 * x]; g = src[3 * x + 1]; b = src[3 * x + 2]; a = 255; break;
            }
            dst[4 * x] = r;
            dst[4 * x + 1] = g;
            dst[4 * x + 2] = b;
            dst[4 * x + 3] = a;
        }
    }
}

} // namespace

std::string Png::Image::ToString() const {
    return Cat("Image { Width = ", Width, ", Height = ", Height, ", Rgba = byte[", Rgba.size(), "] }");
}

std::vector<std::uint8_t> Png::Encode(std::span<const std::uint8_t> rgba, std::int32_t width, std::int32_t height,
                                      bool alpha) {
    if (width < 0 || height < 0) throw std::invalid_argument(Cat("PNG size ", width, "x", height, " is negative"));
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // Pixels beyond width × height are allowed and ignored.
    if (pixels > rgba.size() / 4)
        throw std::invalid_argument(Cat("PNG of ", width, "x", height, " needs ", pixels * 4, " bytes of pixels, not ",
                                        rgba.size()));

    const std::size_t c = alpha ? 4 : 3;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t rowLength = w * c + 1;
    // height rows, each a filter byte plus w·c bytes.
    const std::size_t rawSize = rowLength * static_cast<std::size_t>(height);

    z_stream zs{};
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::runtime_error("PNG: zlib could not start");
    // Calls deflateEnd on every exit after a successful init, including throws.
    struct End {
        z_stream* zs;
        ~End() { deflateEnd(zs); }
    } end{&zs};

    // Signature, IHDR (25 bytes), IDAT (12 + compressed), IEND (12). Reserving leaves the
    // pages untouched until the compressed bytes arrive.
    std::vector<std::uint8_t> out(8 + 25 + 8);
    // Written size: the signature, the whole IHDR chunk (25 bytes), and the IDAT length and type,
    // which compressed data follows.
    out.reserve(8 + 25 + 12 + deflateBound(&zs, static_cast<uLong>(rawSize)) + 12);
    std::memcpy(out.data(), Signature.data(), Signature.size());
    // Points at the IHDR type field. The length field at offset 8 is filled in by WriteChunk.
    std::uint8_t* ihdr = out.data() + 8 + 4;
    std::memcpy(ihdr, "IHDR", 4);
    PutU32Be(ihdr + 4, static_cast<std::uint32_t>(width));
    PutU32Be(ihdr + 8, static_cast<std::uint32_t>(height));
    ihdr[12] = 8;
    ihdr[13] = alpha ? 6 : 2;
    // Compression, filter and interlace methods are all 0.
    ihdr[14] = ihdr[15] = ihdr[16] = 0;
    // Returns 33, where the IDAT chunk's length field goes.
    const std::size_t idat = WriteChunk(out, 8, 13);
    std::memcpy(out.data() + idat + 4, "IDAT", 4);

    // The raw image goes to zlib one row at a time: a filter byte 0 and the first c bytes of
    // every pixel. The compressed bytes gather in a small staging buffer.
    std::vector<std::uint8_t> row(rowLength);
    const std::unique_ptr<std::uint8_t[]> staging(new std::uint8_t[StagingSize]);
    auto drain = [&] {
        // Appends what deflate produced, then hands it the whole buffer again.
        out.insert(out.end(), staging.get(), staging.get() + (StagingSize - zs.avail_out));
        zs.next_out = staging.get();
        zs.avail_out = StagingSize;
    };
    zs.next_out = staging.get();
    zs.avail_out = StagingSize;
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        const std::uint8_t* src = rgba.data() + y * w * 4;
        row[0] = 0;
        if (alpha) {
            std::memcpy(row.data() + 1, src, w * 4);
        } else {
            for (std::size_t x = 0; x < w; ++x) {
                row[1 + 3 * x] = src[4 * x];
                row[2 + 3 * x] = src[4 * x + 1];
                row[3 + 3 * x] = src[4 * x + 2];
            }
        }
        // A row longer than zlib's 32-bit count goes in pieces.
        std::size_t done = 0;
        while (done < rowLength) {
            const std::size_t piece = std::min<std::size_t>(rowLength - done, std::numeric_limits<uInt>::max());
            zs.next_in = row.data() + done;
            zs.avail_in = static_cast<uInt>(piece);
            while (zs.avail_in > 0) {
                if (deflate(&zs, Z_NO_FLUSH) != Z_OK) throw std::runtime_error("PNG: zlib could not compress the image");
                // Drains as soon as the buffer fills, so deflate can keep taking input.
                if (zs.avail_out == 0) drain();
            }
            done += piece;
        }
    }
    for (;;) {
        const int result = deflate(&zs, Z_FINISH);
        // Z_BUF_ERROR only means no progress this round. The loop drains and calls again until
        // Z_STREAM_END.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            throw std::runtime_error("PNG: zlib could not compress the image");
        drain();
        if (result == Z_STREAM_END) break;
    }

    // Everything after the IDAT length and type fields is compressed data.
    const std::size_t compressed = out.size() - idat - 8;
    // Adds 4 bytes for the IDAT CRC and 12 for the empty IEND chunk.
    out.resize(out.size() + 4 + 12);
    std::size_t at = WriteChunk(out, idat, compressed);
    std::memcpy(out.data() + at + 4, "IEND", 4);
    // IEND has no data, so its CRC covers only the type.
    at = WriteChunk(out, at, 0);
    return out;
}

Png::Image Png::Decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8 || !std::equal(Signature.begin(), Signature.end(), bytes.begin()))
        throw FormatError("Not a PNG");

    Header header;
    bool haveHeader = false;
    std::vector<Span> data;
    std::size_t at = 8;
    // Loops while a length and type still fit. Trailing bytes shorter than that are ignored.
    while (bytes.size() - at >= 8) {
        const std::int32_t length = S32Be(bytes.data() + at);
        const std::uint8_t* type = bytes.data() + at + 4;
        // Requires room for the data and its four-byte CRC after the eight-byte header.
        if (length < 0 || static_cast<std::size_t>(length) + 4 > bytes.size() - at - 8)
            throw FormatError("PNG chunk past the end");
        const std::uint8_t* chunk = bytes.data() + at + 8;
        // Moves past the data and the CRC. Chunks of any other type are skipped.
        at += 12 + static_cast<std::size_t>(length);
        if (std::memcmp(type, "IHDR", 4) == 0) {
            // A later IHDR replaces an earlier one.
            header = ReadHeader(chunk, length);
            haveHeader = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            data.push_back({chunk, static_cast<std::size_t>(length)});
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
    }

    if (!haveHeader || header.Width < 1 || header.Height < 1) throw FormatError("PNG without a header");
    if (header.Width > MaxSize || header.Height > MaxSize)
        throw FormatError(Cat("PNG of ", header.Width, "x", header.Height, ", over ", MaxSize, "x", MaxSize));
    // Unsupported colour types throw here, before any allocation.
    const int bpp = BytesPerPixel(header.ColourType);

    // One buffer: inflated rows at the front, unfiltered in place, then widened to RGBA.
    const std::size_t rowBytes = static_cast<std::size_t>(header.Width) * static_cast<std::size_t>(bpp);
    const std::size_t rawSize = (rowBytes + 1) * static_cast<std::size_t>(header.Height);
    const std::size_t rgbaSize = static_cast<std::size_t>(header.Width) * static_cast<std::size_t>(header.Height) * 4;
    // Deflate expands by at most 1032 to 1: data that small could never fill the rows.
    std::size_t compressed = 0;
    for (const Span& c : data) compressed += c.Size;
    // Example: rawSize 1,040,000 gives 1000, so fewer than 936 compressed bytes throws before the
    // buffer is allocated.
    if (rawSize / 1040 > compressed + 64) throw std::out_of_range("PNG image data ends before the last row");
    // RGBA is larger when pixels have fewer than 4 bytes. The raw rows are larger at 4 bytes, by
    // one filter byte per row.
    Image image{header.Width, header.Height, std::vector<std::uint8_t>(std::max(rawSize, rgbaSize))};
    std::uint8_t* buffer = image.Rgba.data();
    Inflate(data, buffer, rawSize);
    switch (bpp) {
    case 1: Unfilter<1>(buffer, rowBytes, header.Height); break;
    case 2: Unfilter<2>(buffer, rowBytes, header.Height); break;
    case 3: Unfilter<3>(buffer, rowBytes, header.Height); break;
    // BytesPerPixel only returns 1 to 4, so this case is 4.
    default: Unfilter<4>(buffer, rowBytes, header.Height); break;
    }
    ToRgba(buffer, header.Width, header.Height, bpp);
    // Drops the tail left over when the raw rows were the larger size.
    image.Rgba.resize(rgbaSize);
    return image;
}

} // namespace Qel::Formats
