#pragma once
// The program's four-part version travels inside its own ELF file as a note: owner "Kurvex",
// type KurvexVersionNoteType, four 16-bit numbers (major, minor, release, build) in the file's
// byte order. version_note.cpp.in emits the note into the program at build time; ReadVersionNote
// finds it again by reading the section headers of the file. No C library for ELF is needed.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

inline constexpr char KurvexNoteOwner[] = "Kurvex";
inline constexpr std::uint32_t KurvexVersionNoteType = 1;

// Major, minor, release, build.
using FileVersion = std::array<std::uint16_t, 4>;

// The note as it lies in the section: header, owner padded to 4 bytes, then the four numbers.
struct KurvexVersionNote {
    std::uint32_t ownerSize;
    std::uint32_t versionSize;
    std::uint32_t type;
    char owner[8];
    std::uint16_t version[4];
};
static_assert(sizeof(KurvexVersionNote) == 28, "an ELF note is a sequence of 4-byte words");
static_assert(sizeof KurvexNoteOwner <= sizeof KurvexVersionNote::owner);

// The version stamped into the ELF file at path; nothing when the file cannot be read, is not an
// ELF file, is cut short or carries no stamp. A damaged file never reads outside what it holds.
std::optional<FileVersion> ReadVersionNote(const std::string &path);
