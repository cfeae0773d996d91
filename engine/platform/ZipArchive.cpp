/*
 * Gives read-only access to a zip archive through libzip. Open builds a zip_t either from a path
 * or from a malloc'd copy of a byte buffer, and the ZipArchive owns it until Close discards it;
 * the destructor and move assignment both call Close. Count, Entry, Find and OpenEntry each reach
 * the handle through Archive(), which throws once the archive is closed. OpenEntry returns a
 * Stream that owns one zip_file_t and reads it with zip_fread. Each libzip failure here ends in
 * Throw, which maps the libzip code to IoError or FormatError.
 */
#include "engine/platform/ZipArchive.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "engine/core/Errors.h"

namespace Qel::Engine {
namespace {

// The reader's trouble as one of the program's error kinds: the file system's failures as I/O
// errors, everything about the archive's own bytes as format errors.
[[noreturn]] void Throw(zip_error_t& error) {
    const int code = zip_error_code_zip(&error);
    // The text is copied into a std::string before zip_error_fini, because fini can release the
    // text the error holds.
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    // Missing, unreadable or short files and memory failures count as I/O errors. Any other code
    // falls to FormatError, so ZIP_ER_NOZIP gives FormatError.
    switch (code) {
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
    case ZIP_ER_EOF:
    case ZIP_ER_MEMORY:
        throw IoError(message);
    default:
        throw FormatError(message);
    }
}

// For zip_open, which reports only a bare int code and no zip_error_t.
[[noreturn]] void ThrowCode(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    Throw(error);
}

// Copies the code pair of an error that the archive or file owns into a local error, so Throw
// finis only the copy.
[[noreturn]] void ThrowOf(zip_error_t* error) {
    zip_error_t copy;
    zip_error_init(&copy);
    zip_error_set(&copy, zip_error_code_zip(error), zip_error_code_system(error));
    Throw(copy);
}

} // namespace

// ---- Stream ----------------------------------------------------------------------------

ZipArchive::Stream::~Stream() {
    // file_ is null only after a move, so a moved-from stream closes nothing.
    if (file_) zip_fclose(file_);
}

ZipArchive::Stream::Stream(Stream&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}

ZipArchive::Stream& ZipArchive::Stream::operator=(Stream&& other) noexcept {
    // Without this check, self-assignment would close the file it then keeps.
    if (this != &other) {
        if (file_) zip_fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
    }
    return *this;
}

std::size_t ZipArchive::Stream::Read(std::span<std::uint8_t> buffer) {
    if (!file_) throw InvalidOperationError("ZipArchive.Stream: moved from");
    std::size_t filled = 0;
    // zip_fread may return fewer bytes than asked, so the loop goes on until the buffer is full or
    // a read returns 0. For example, with a 4096-byte buffer and 1000 bytes left, it reads 1000,
    // then 0, and returns 1000.
    while (filled < buffer.size()) {
        const zip_int64_t n = zip_fread(file_, buffer.data() + filled, buffer.size() - filled);
        if (n < 0) ThrowOf(zip_file_get_error(file_));
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    return filled;
}

// ---- Archive ---------------------------------------------------------------------------

ZipArchive ZipArchive::Open(const std::filesystem::path& path) {
    int code = ZIP_ER_OK;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) ThrowCode(code);
    return ZipArchive(archive);
}

ZipArchive ZipArchive::Open(std::span<const std::uint8_t> bytes) {
    // libzip keeps the buffer for the archive's life and frees it with free(); an empty
    // buffer it never takes, so none is made.
    void* copy = nullptr;
    // For an empty span copy stays null, and the freep flag below is 0, so libzip is never asked
    // to free it.
    if (!bytes.empty()) {
        copy = std::malloc(bytes.size());
        if (!copy) throw IoError("Malloc failure");
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(copy, bytes.size(), copy ? 1 : 0, &error);
    // Source creation failed before libzip took the copy, so it is freed here.
    if (!source) {
        std::free(copy);
        Throw(error);
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        zip_source_free(source); // frees the copy too
        Throw(error);
    }
    // Only the success path reaches this fini; each throwing path finis inside Throw.
    zip_error_fini(&error);
    return ZipArchive(archive);
}

ZipArchive::~ZipArchive() {
    Close();
}

// The source is left closed: IsOpen is false, and every other use throws through Archive().
ZipArchive::ZipArchive(ZipArchive&& other) noexcept : archive_(std::exchange(other.archive_, nullptr)) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
    if (this != &other) {
        Close();
        archive_ = std::exchange(other.archive_, nullptr);
    }
    return *this;
}

void ZipArchive::Close() {
    // A read-only archive has nothing to write back: discard never fails.
    if (archive_) zip_discard(std::exchange(archive_, nullptr));
}

zip* ZipArchive::Archive() const {
    if (!archive_) throw InvalidOperationError("ZipArchive: closed");
    return archive_;
}

std::uint64_t ZipArchive::Count() const {
    const zip_int64_t n = zip_get_num_entries(Archive(), 0);
    // A negative result is read as no entries.
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

ZipEntry ZipArchive::Entry(std::uint64_t index) const {
    // Checking against Count first makes a bad index std::out_of_range rather than a libzip error.
    if (index >= Count()) throw std::out_of_range("ZipArchive.Entry: no entry " + std::to_string(index));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(Archive(), index, 0, &stat) != 0) ThrowOf(zip_get_error(Archive()));
    ZipEntry entry;
    // Fields whose valid bit is unset keep ZipEntry's defaults: an empty name and zero sizes.
    if ((stat.valid & ZIP_STAT_NAME) && stat.name) entry.Name = stat.name;
    if (stat.valid & ZIP_STAT_SIZE) entry.Size = stat.size;
    if (stat.valid & ZIP_STAT_COMP_SIZE) entry.PackedSize = stat.comp_size;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // On Unix archives the high 16 bits hold st_mode, so 0x81A40000 gives 0x81A4, a regular file
    // with mode 0644. On other systems, or if the call fails, UnixMode stays 0.
    if (zip_file_get_external_attributes(Archive(), index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX)
        entry.UnixMode = attributes >> 16;
    return entry;
}

std::optional<std::uint64_t> ZipArchive::Find(std::string_view name) const {
    // A name holding a NUL cannot be stored, and libzip takes NUL-terminated names.
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    // A string_view need not be terminated, so it is copied to get a C string.
    const std::string copy(name);
    const zip_int64_t index = zip_name_locate(Archive(), copy.c_str(), 0);
    if (index < 0) return std::nullopt;
    return static_cast<std::uint64_t>(index);
}

ZipArchive::Stream ZipArchive::OpenEntry(std::uint64_t index) {
    if (index >= Count()) throw std::out_of_range("ZipArchive.OpenEntry: no entry " + std::to_string(index));
    // From here the Stream owns the file and closes it.
    zip_file_t* file = zip_fopen_index(Archive(), index, 0);
    if (!file) ThrowOf(zip_get_error(Archive()));
    return Stream(file);
}

} // namespace Qel::Engine
