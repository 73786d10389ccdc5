/*
 * Saves a drawn picture's bytes through the graph files' writer and turns that writer's InOutError
 * into a PictureFileError, which tells a failure to create the file from a failure to write it.
 * The memory check comes first and the drawing second, both before the file is opened, so a
 * picture refused or failing there leaves the file untouched.
 */
#include "plot/picture_file.h"

#include "files/cp1251.h"
#include "files/errors.h"
#include "files/replacing_file.h"
#include "system/memory_check.h"

#include <cerrno>
#include <optional>

namespace {

constexpr int DiskFull = 101;

// What a save in place adds about the old content, or nothing.
std::string NoteOf(const InOutError &cause) {
    const auto *inPlace = dynamic_cast<const InPlaceSaveError *>(&cause);
    return inPlace ? inPlace->note() : std::string();
}

// What the system's message tells beyond the picture's own: nothing for the table's own numbers,
// the same words for a full disk wherever it is met.
std::string CreationReason(const InOutError &cause) {
    if (cause.number() == DiskFull)
        return Cp1251FromUtf8("на диске не хватает места");
    return cause.number() >= 2 && cause.number() <= 5 ? std::string() : std::string(cause.what());
}

std::string WritingReason(const InOutError &cause) {
    const int number = cause.number();
    if (number == DiskFull)
        return Cp1251FromUtf8("на диске не хватает места") + NoteOf(cause);
    if (number == EFBIG)
        return Cp1251FromUtf8("файл больше, чем позволено") + NoteOf(cause);
    return cause.what();
}

}  // namespace

PictureMemoryError::PictureMemoryError(std::uint64_t megabytes)
    : FileRefusal(
          Cp1251FromUtf8("Недостаточно памяти для рисунка такого размера: ему нужно около " +
                         std::to_string(megabytes) + " МБ")) {}

// The base copy keeps only the InOutError part of the cause, so the in-place note has to be taken
// here, while the cause's full type is still there.
PictureFileError::PictureFileError(bool created, const InOutError &cause, std::string reason)
    : InOutError(cause), m_created(created), m_reason(std::move(reason)), m_note(NoteOf(cause)) {}

void SavePictureFile(const std::string &fileName, std::uint64_t memoryNeeded,
                     const std::function<std::string_view()> &draw, const SaveOptions &options) {
    constexpr std::uint64_t Megabyte = 1 << 20;
    // The megabytes in the message are rounded up: a need of 1048577 bytes is told as 2.
    if (!RoomForBytes(memoryNeeded))
        throw PictureMemoryError((memoryNeeded + Megabyte - 1) / Megabyte);
    // Only a view: what `draw` returns must stay alive until write() has finished.
    const std::string_view bytes = draw();
    std::optional<ReplacingFile> file;
    try {
        file.emplace(fileName, ReplacingFile::Temporary::Unnamed, options);
    } catch (const FileRefusal &) {
        // Rethrown as it is, so that its own message is not replaced by a creation failure.
        throw;
    } catch (const InOutError &error) {
        throw PictureFileError(false, error, CreationReason(error));
    }
    try {
        file->write(bytes);
        file->commit();
    } catch (const InOutError &error) {
        throw PictureFileError(true, error, WritingReason(error));
    }
}
