/*
 * Finds a version stamp by walking an ELF file from its identification bytes to the file header,
 * the section header table and then the note sections in table order. ElfFile fetches the pieces,
 * Decoder turns their bytes into numbers and Layout says where the fields lie, so both file
 * classes and both byte orders share one path. ReadVersionNote drives the walk and findStamp
 * searches the bytes of one section. A malformed file or one without a stamp ends in an empty
 * optional.
 */
#include "about/version_note.h"

#include <cstddef>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

constexpr unsigned char ElfMagic[4] = {0x7f, 'E', 'L', 'F'};
constexpr unsigned ElfClass32 = 1;
constexpr unsigned ElfClass64 = 2;
constexpr unsigned ElfDataLittle = 1;
constexpr unsigned ElfDataBig = 2;
constexpr std::uint32_t SectionTypeNote = 7;
// A note section larger than this is no stamp of ours; the file is damaged or holds other data.
constexpr std::uint64_t MaxNoteSectionSize = 1 << 20;

using Bytes = std::vector<unsigned char>;

// The file is read piece by piece where the headers point, each piece checked against its size.
class ElfFile {
public:
    explicit ElfFile(const std::string &path) : m_stream(path, std::ios::binary) {
        // If opening or seeking fails, the size stays 0 and every read of at least one byte is
        // refused.
        if (m_stream && m_stream.seekg(0, std::ios::end)) {
            const std::streamoff end = m_stream.tellg();
            if (end > 0)
                m_size = static_cast<std::uint64_t>(end);
        }
    }

    std::uint64_t size() const { return m_size; }

    bool read(std::uint64_t offset, std::uint64_t count, Bytes &out) {
        // Subtracting instead of adding keeps huge values from wrapping: in a file of 100 bytes,
        // offset 90 with count 20 fails because 20 > 10.
        if (offset > m_size || count > m_size - offset)
            return false;
        out.resize(static_cast<std::size_t>(count));
        if (count == 0)
            return true;
        // An earlier short read leaves the stream in a failed state, in which the seek and read
        // below would do nothing.
        m_stream.clear();
        m_stream.seekg(static_cast<std::streamoff>(offset));
        m_stream.read(reinterpret_cast<char *>(out.data()), static_cast<std::streamsize>(count));
        return m_stream.gcount() == static_cast<std::streamsize>(count);
    }

private:
    std::ifstream m_stream;
    std::uint64_t m_size = 0;
};

// Numbers in the byte order that the file's identification names.
class Decoder {
public:
    explicit Decoder(bool bigEndian) : m_bigEndian(bigEndian) {}

    std::uint64_t get(const unsigned char *at, int width) const {
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            // The bytes 01 02 give 0x0201 in little-endian order and 0x0102 in big-endian order.
            const int shift = 8 * (m_bigEndian ? width - 1 - i : i);
            value |= std::uint64_t{at[i]} << shift;
        }
        return value;
    }

private:
    bool m_bigEndian;
};

// Where the fields lie in the two classes of ELF file.
struct Layout {
    std::size_t headerSize;
    std::size_t shoffAt, shoffWidth, shentsizeAt, shnumAt;
    std::size_t sectionHeaderSize;
    // wordWidth is the width of the offset, size and alignment fields; the section type is 4 bytes
    // in both classes.
    std::size_t typeAt, offsetAt, sizeAt, alignAt, wordWidth;
};
constexpr Layout Layout32 = {52, 0x20, 4, 0x2e, 0x30, 40, 4, 16, 20, 32, 4};
constexpr Layout Layout64 = {64, 0x28, 8, 0x3a, 0x3c, 64, 4, 24, 32, 48, 8};

// Rounds up to a multiple of alignment, which must not be 0: 7 becomes 8 for an alignment of 4.
std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

std::optional<FileVersion> findStamp(const Bytes &notes, std::uint64_t alignment,
                                     const Decoder &decode) {
    std::uint64_t at = 0;
    // The check of next below keeps at within the section, so this subtraction cannot wrap. Fewer
    // than 12 bytes cannot hold the three header words.
    while (notes.size() - at >= 12) {
        const std::uint64_t ownerSize = decode.get(&notes[at], 4);
        const std::uint64_t descSize = decode.get(&notes[at + 4], 4);
        const std::uint64_t type = decode.get(&notes[at + 8], 4);
        const std::uint64_t ownerAt = at + 12;
        // For a stamp at 0 with 4-byte alignment, the 7 owner bytes are padded to 8, so the
        // numbers start at 20 and the next note at 28.
        const std::uint64_t descAt = ownerAt + alignUp(ownerSize, alignment);
        const std::uint64_t next = descAt + alignUp(descSize, alignment);
        if (descAt > notes.size() || next > notes.size() || descAt + descSize > notes.size())
            return std::nullopt;
        // sizeof counts the closing zero byte, so the owner must be 7 bytes including it. Testing
        // the sizes first keeps the comparison and the four reads inside the note.
        if (type == KurvexVersionNoteType && ownerSize == sizeof KurvexNoteOwner && descSize == 8 &&
            std::memcmp(&notes[ownerAt], KurvexNoteOwner, sizeof KurvexNoteOwner) == 0) {
            FileVersion version{};
            for (std::size_t i = 0; i < version.size(); ++i)
                version[i] = static_cast<std::uint16_t>(decode.get(&notes[descAt + 2 * i], 2));
            return version;
        }
        at = next;
    }
    return std::nullopt;
}

}  // namespace

std::optional<FileVersion> ReadVersionNote(const std::string &path) {
    ElfFile file(path);
    Bytes ident;
    if (!file.read(0, 16, ident) || std::memcmp(ident.data(), ElfMagic, sizeof ElfMagic) != 0)
        return std::nullopt;
    const unsigned elfClass = ident[4];
    const unsigned elfData = ident[5];
    if ((elfClass != ElfClass32 && elfClass != ElfClass64) ||
        (elfData != ElfDataLittle && elfData != ElfDataBig))
        return std::nullopt;
    const Layout &layout = elfClass == ElfClass64 ? Layout64 : Layout32;
    const Decoder decode(elfData == ElfDataBig);

    Bytes header;
    if (!file.read(0, layout.headerSize, header))
        return std::nullopt;
    const std::uint64_t shoff =
        decode.get(&header[layout.shoffAt], static_cast<int>(layout.shoffWidth));
    const std::uint64_t shentsize = decode.get(&header[layout.shentsizeAt], 2);
    std::uint64_t shnum = decode.get(&header[layout.shnumAt], 2);
    // An offset of 0 means there is no section table. Larger entries are accepted because the loop
    // steps by shentsize, and refusing smaller ones also rules out a division by 0 below.
    if (shoff == 0 || shentsize < layout.sectionHeaderSize)
        return std::nullopt;

    const int word = static_cast<int>(layout.wordWidth);
    Bytes section;
    if (shnum == 0) {
        // Past 0xff00 sections the count lives in the size field of section 0.
        if (!file.read(shoff, layout.sectionHeaderSize, section))
            return std::nullopt;
        shnum = decode.get(&section[layout.sizeAt], word);
    }
    // Dividing avoids an overflowing product: with 200 bytes left and entries of 64, at most 3
    // sections fit.
    if (shoff > file.size() || shnum > (file.size() - shoff) / shentsize)
        return std::nullopt;

    Bytes notes;
    for (std::uint64_t i = 0; i < shnum; ++i) {
        if (!file.read(shoff + i * shentsize, layout.sectionHeaderSize, section))
            return std::nullopt;
        if (decode.get(&section[layout.typeAt], 4) != SectionTypeNote)
            continue;
        const std::uint64_t offset = decode.get(&section[layout.offsetAt], word);
        const std::uint64_t size = decode.get(&section[layout.sizeAt], word);
        // Any alignment other than 8, 0 included, counts as 4, so alignUp never divides by 0.
        const std::uint64_t alignment = decode.get(&section[layout.alignAt], word) == 8 ? 8 : 4;
        // A section that is too large or cannot be read is skipped, and the search goes on with
        // the next one.
        if (size > MaxNoteSectionSize || !file.read(offset, size, notes))
            continue;
        if (auto version = findStamp(notes, alignment, decode))
            return version;
    }
    return std::nullopt;
}
