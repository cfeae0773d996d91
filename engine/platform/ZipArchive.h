#pragma once
// A zip archive opened read-only through libzip: its entries by position with their names as
// stored and their declared sizes, a lookup by exact name, and a stream over one entry's
// unpacked data. Nothing is unpacked until an entry is read, and nothing is sized by what the
// archive declares: callers check the declared sizes before they allocate.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct zip;
struct zip_file;

namespace Qel::Engine {

struct ZipEntry {
    std::string Name;             // the full name as stored ("textures/SKY.png", "maps/")
    std::uint64_t Size = 0;       // unpacked size, as declared
    std::uint64_t PackedSize = 0; // packed size, as declared
    std::uint32_t UnixMode = 0;   // the file type and permission bits of an archive made on Unix, else 0

    bool operator==(const ZipEntry&) const = default;
};

class ZipArchive {
public:
    // One entry's unpacked bytes, read in order. It must not outlive its archive.
    class Stream {
    public:
        ~Stream();
        Stream(Stream&& other) noexcept;
        Stream& operator=(Stream&& other) noexcept;
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;

        // Fills as much of the buffer as the entry still holds; 0 at its end. A broken entry
        // (bad packed data, a checksum that does not match) throws FormatError, data that
        // ends early or cannot be read IoError.
        std::size_t Read(std::span<std::uint8_t> buffer);

    private:
        friend class ZipArchive;
        explicit Stream(zip_file* file) : file_(file) {}
        zip_file* file_;
    };

    // Opens the archive at the path; throws IoError when the file is missing or cannot be
    // read, FormatError when it is not a readable zip archive. The message is the reason
    // alone ("Not a zip archive").
    static ZipArchive Open(const std::filesystem::path& path);
    // The same over an archive held in memory (the bytes are copied), with the same errors.
    static ZipArchive Open(std::span<const std::uint8_t> bytes);

    ~ZipArchive();
    ZipArchive(ZipArchive&& other) noexcept;
    ZipArchive& operator=(ZipArchive&& other) noexcept;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Entries in archive order, directories ("name/") included.
    std::uint64_t Count() const;
    // Throws std::out_of_range past the last entry.
    ZipEntry Entry(std::uint64_t index) const;
    // The position of the entry with exactly this full name, none when there is none.
    std::optional<std::uint64_t> Find(std::string_view name) const;
    // Starts reading an entry; throws as Stream::Read does, std::out_of_range past the last.
    Stream OpenEntry(std::uint64_t index);
    // Closes the archive; it cannot be used afterwards.
    void Close();
    bool IsOpen() const { return archive_ != nullptr; }

private:
    explicit ZipArchive(zip* archive) : archive_(archive) {}
    zip* Archive() const;
    zip* archive_;
};

} // namespace Qel::Engine
