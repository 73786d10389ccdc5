// Reading the version stamp from ELF files: real stamped programs, files built byte by byte in
// both classes and byte orders, and damaged files that must give nothing without reading astray.
#include "about/version_note.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Writes the low `width` bytes of `value` at offset `at`, overwriting what is there and growing
// the buffer with zeros when it is too short; it never shrinks. 0x0102 with width 2 becomes 01 02
// in big-endian order and 02 01 in little-endian order.
void put(Bytes &out, std::size_t at, std::uint64_t value, int width, bool bigEndian) {
    if (out.size() < at + width)
        out.resize(at + width);
    for (int i = 0; i < width; ++i)
        out[at + i] = static_cast<unsigned char>(value >> (8 * (bigEndian ? width - 1 - i : i)));
}

struct Note {
    // Held without the terminating NUL; build() counts one in the stored length, so "Kurvex" is
    // written with length 7.
    std::string owner;
    std::uint32_t type;
    Bytes desc;
};

// The fields of a small ELF file with one note section (and a string table after it), written
// from these fields so that a test can damage any of them.
struct ElfFields {
    unsigned elfClass = 2;
    bool bigEndian = false;
    std::vector<Note> notes;
    // Both the padding inside the section and the alignment stated in its header come from this
    // value. It must not be zero, because pad() divides by it.
    std::uint64_t noteAlignment = 4;
    std::uint32_t noteSectionType = 7;
    // An empty value lets build() fill in the correct one. A set value replaces only the number
    // written in the header or the section entry, while the real layout stays put, so the file
    // then contradicts itself.
    std::optional<std::uint64_t> shoff, shentsize, shnum, noteOffset, noteSize;
    std::optional<std::size_t> truncateTo;

    // The numbers are encoded in the byte order set at the time of the call, so `bigEndian` must
    // have its final value first.
    Bytes versionDesc(std::array<std::uint16_t, 4> version) const {
        Bytes desc;
        for (std::size_t i = 0; i < version.size(); ++i)
            put(desc, 2 * i, version[i], 2, bigEndian);
        return desc;
    }

    Bytes build() const {
        // Any class other than 2 gets the 32-bit layout, so a file of an unknown class is still
        // well formed apart from its class byte.
        const bool is64 = elfClass == 2;
        const std::size_t headerSize = is64 ? 64 : 52;
        const std::size_t entrySize = is64 ? 64 : 40;
        const int word = is64 ? 8 : 4;
        // Rounds up to a multiple of the alignment: with 4, a length of 7 becomes 8 and 20 stays
        // 20.
        auto pad = [&](std::size_t n) {
            return (n + noteAlignment - 1) / noteAlignment * noteAlignment;
        };

        Bytes section;
        for (const Note &note : notes) {
            const std::size_t at = section.size();
            put(section, at, note.owner.size() + 1, 4, bigEndian);
            put(section, at + 4, note.desc.size(), 4, bigEndian);
            put(section, at + 8, note.type, 4, bigEndian);
            // The stored lengths are the unpadded ones, but the space taken is padded. With
            // alignment 4, the "GNU" note of stampedFields() takes 12 + 4 + 20 = 36 bytes and the
            // "Kurvex" note 12 + 8 + 8 = 28.
            section.resize(at + 12 + pad(note.owner.size() + 1) + pad(note.desc.size()));
            std::copy(note.owner.begin(), note.owner.end(),
                      section.begin() + static_cast<long>(at + 12));
            std::copy(note.desc.begin(), note.desc.end(),
                      section.begin() + static_cast<long>(at + 12 + pad(note.owner.size() + 1)));
        }
        // The explicit length is needed because the text begins with a NUL and has others inside.
        // The two names start at offsets 1 and 22, which the section entries below refer to.
        const std::string names = std::string("\0.note.kurvex.version\0.shstrtab\0", 32);

        Bytes file(headerSize);
        const unsigned char ident[] = {0x7f,
                                       'E',
                                       'L',
                                       'F',
                                       static_cast<unsigned char>(elfClass),
                                       static_cast<unsigned char>(bigEndian ? 2 : 1),
                                       1};
        std::copy(std::begin(ident), std::end(ident), file.begin());
        const std::size_t sectionAt = file.size();
        file.insert(file.end(), section.begin(), section.end());
        const std::size_t namesAt = file.size();
        file.insert(file.end(), names.begin(), names.end());
        // The section table starts at the next multiple of 8: an unchanged 64-bit stamped file has
        // 64 + 64 + 32 = 160 bytes before it, already a multiple.
        const std::size_t tableAt = (file.size() + 7) / 8 * 8;

        put(file, is64 ? 0x28 : 0x20, shoff.value_or(tableAt), word, bigEndian);
        put(file, is64 ? 0x34 : 0x28, headerSize, 2, bigEndian);
        put(file, is64 ? 0x3a : 0x2e, shentsize.value_or(entrySize), 2, bigEndian);
        put(file, is64 ? 0x3c : 0x30, shnum.value_or(3), 2, bigEndian);
        // Index of the section that holds the section names, the last of the three written below.
        put(file, is64 ? 0x3e : 0x32, 2, 2, bigEndian);

        auto putSection = [&](std::size_t index, std::uint32_t name, std::uint32_t type,
                              std::uint64_t offset, std::uint64_t size, std::uint64_t alignment) {
            const std::size_t at = tableAt + index * entrySize;
            // Writing the entry's last byte first extends the file to the whole entry, so fields
            // not set here read as zero.
            put(file, at + entrySize - 1, 0, 1, bigEndian);
            put(file, at, name, 4, bigEndian);
            put(file, at + 4, type, 4, bigEndian);
            put(file, at + (is64 ? 24 : 16), offset, word, bigEndian);
            put(file, at + (is64 ? 32 : 20), size, word, bigEndian);
            put(file, at + (is64 ? 48 : 32), alignment, word, bigEndian);
        };
        putSection(0, 0, 0, 0, 0, 0);
        putSection(1, 1, noteSectionType, noteOffset.value_or(sectionAt),
                   noteSize.value_or(section.size()), noteAlignment);
        putSection(2, 22, 3, namesAt, names.size(), 1);
        // Cutting comes last, since any later put() would grow the file again.
        if (truncateTo)
            file.resize(*truncateTo);
        return file;
    }
};

ElfFields stampedFields(unsigned elfClass = 2, bool bigEndian = false) {
    ElfFields fields;
    fields.elfClass = elfClass;
    fields.bigEndian = bigEndian;
    // The stamp comes second, so a reader has to step over a foreign note to find it. The byte
    // order is set above because versionDesc() uses it.
    fields.notes = {{"GNU", 3, Bytes(20, 0xab)}, {"Kurvex", 1, fields.versionDesc({2, 5, 6, 36})}};
    return fields;
}

class VersionNoteFiles : public testing::Test {
protected:
    std::string write(const Bytes &bytes) {
        // A fresh number for each call keeps files written within one test apart.
        const std::string path = m_dir.filePath(QString::number(m_count++)).toStdString();
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    QTemporaryDir m_dir;
    int m_count = 0;
};

const FileVersion Stamped = {2, 5, 6, 36};

TEST_F(VersionNoteFiles, ReadsTheStampOfALinkedProgram) {
    EXPECT_EQ(ReadVersionNote(STAMPED_PROBE), Stamped);
    // A stamp of four zeros is still a stamp and must differ from having none.
    EXPECT_EQ(ReadVersionNote(ZERO_PROBE), (FileVersion{0, 0, 0, 0}));
}

TEST_F(VersionNoteFiles, AProgramWithoutStampHasNone) {
    EXPECT_EQ(
        ReadVersionNote(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString()),
        std::nullopt);
}

TEST_F(VersionNoteFiles, ReadsBothClassesAndByteOrders) {
    for (unsigned elfClass : {1u, 2u}) {
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "class " << elfClass << (bigEndian ? " big" : " little") << "-endian");
            EXPECT_EQ(ReadVersionNote(write(stampedFields(elfClass, bigEndian).build())), Stamped);
        }
    }
}

TEST_F(VersionNoteFiles, ReadsNotesAlignedToEightBytes) {
    ElfFields fields = stampedFields();
    fields.noteAlignment = 8;
    EXPECT_EQ(ReadVersionNote(write(fields.build())), Stamped);
}

TEST_F(VersionNoteFiles, FilesThatAreNoElfHaveNoStamp) {
    EXPECT_EQ(ReadVersionNote(m_dir.filePath(QStringLiteral("missing")).toStdString()),
              std::nullopt);
    // A directory exists as a path but has no bytes to read as a program.
    EXPECT_EQ(ReadVersionNote(m_dir.path().toStdString()), std::nullopt);
    EXPECT_EQ(ReadVersionNote(write({})), std::nullopt);
    EXPECT_EQ(ReadVersionNote(write({0x7f, 'E', 'L', 'F'})), std::nullopt);
    const std::string text = "Kurvex 2.5.6.36\n";
    EXPECT_EQ(ReadVersionNote(write(Bytes(text.begin(), text.end()))), std::nullopt);
}

TEST_F(VersionNoteFiles, ATruncatedProgramHasNoStamp) {
    QFile program(QStringLiteral(STAMPED_PROBE));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    // Of the lengths tried below, 16 covers just the identification bytes and 63 ends one byte
    // before a full 64-bit header.
    const QByteArray whole = program.readAll();
    // The section headers lie at the end of a linked program, so any cut loses some of them.
    for (const qsizetype length :
         {qsizetype{16}, qsizetype{63}, whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(ReadVersionNote(write(Bytes(whole.begin(), whole.begin() + length))),
                  std::nullopt);
    }
}

struct Damage {
    const char *name;
    // Changes a fresh stampedFields() before it is built, so each case departs from a readable
    // file only by its own damage.
    std::function<void(ElfFields &)> apply;
};
// GoogleTest finds this by argument lookup and shows the case's name in place of the object's raw
// bytes.
void PrintTo(const Damage &damage, std::ostream *os) { *os << damage.name; }

class DamagedElf : public VersionNoteFiles, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedElf, HasNoStamp) {
    ElfFields fields = stampedFields();
    GetParam().apply(fields);
    EXPECT_EQ(ReadVersionNote(write(fields.build())), std::nullopt);
}

// Some values are chosen so that a plain sum wraps: the table offset 0xfffffffffffffff0 plus 3 *
// 64 gives 176, inside the 352-byte file. A note size of 36 + 20 ends right where the stamp's
// numbers begin.
INSTANTIATE_TEST_SUITE_P(
    Fields, DamagedElf,
    testing::Values(
        Damage{"unknown class", [](ElfFields &f) { f.elfClass = 3; }},
        Damage{"no section table", [](ElfFields &f) { f.shoff = 0; }},
        Damage{"section table past the end", [](ElfFields &f) { f.shoff = 0xffff'ffff'ffff'fff0; }},
        Damage{"section table cut short",
               [](ElfFields &f) { f.truncateTo = f.build().size() - 10; }},
        Damage{"too many sections", [](ElfFields &f) { f.shnum = 0xffff; }},
        Damage{"section entries too small", [](ElfFields &f) { f.shentsize = 16; }},
        Damage{"note section past the end",
               [](ElfFields &f) { f.noteOffset = 0xffff'ffff'ffff'0000; }},
        Damage{"note section size wraps", [](ElfFields &f) { f.noteSize = ~std::uint64_t{0}; }},
        Damage{"note section cut inside the note", [](ElfFields &f) { f.noteSize = 36 + 20; }},
        Damage{"stamp in a section that is no note", [](ElfFields &f) { f.noteSectionType = 1; }},
        Damage{"other owner", [](ElfFields &f) { f.notes[1].owner = "Kurvey"; }},
        Damage{"owner without its last letter", [](ElfFields &f) { f.notes[1].owner = "Kurve"; }},
        Damage{"other note type", [](ElfFields &f) { f.notes[1].type = 2; }},
        Damage{"two numbers only", [](ElfFields &f) { f.notes[1].desc.resize(4); }},
        Damage{"first note runs past the section",
               [](ElfFields &f) {
                   // The note needs 12 + 204 bytes but the section claims 100. The bytes are
                   // really in the file, so only the section's stated size shows the overrun.
                   f.notes[0].desc.clear();
                   f.notes[0].owner = std::string(200, 'G');
                   f.noteSize = 100;
               }}),
    [](const testing::TestParamInfo<Damage> &param) {
        // GoogleTest takes only letters, digits and underscores here, so "other owner" becomes
        // other_owner. Names must stay distinct after this replacement.
        std::string name = param.param.name;
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

}  // namespace
