/*
 * Checks memory, draws a picture, then creates and writes its file in separate steps, so that a
 * failure in either becomes a PictureFileError telling which step failed and why.
 */
#include "plot/picture_file.h"

#include "files/cp1251_literal.h"
#include "files/replacing_file.h"
#include "plot/memory_check.h"

#include <cerrno>
#include <optional>

namespace {

constexpr int DiskFull = 101;

// What the system's message tells beyond "Cannot create file": nothing for the table's own numbers.
std::string CreationReason(const InOutError &cause) {
    return cause.number() >= 2 && cause.number() <= 5 ? std::string() : std::string(cause.what());
}

std::string WritingReason(const InOutError &cause) {
    const int number = cause.number();
    // An exhausted quota gets the same words as a full disk.
    if (number == DiskFull || number == ENOSPC || number == EDQUOT)
        return Cp1251FromUtf8("на диске не хватает места");
    if (number == EFBIG)
        return Cp1251FromUtf8("файл больше, чем позволено");
    return cause.what();
}

}  // namespace

PictureFileError::PictureFileError(bool created, const InOutError &cause, std::string reason)
    : InOutError(cause), m_created(created), m_reason(std::move(reason)) {}

void SavePictureFile(const std::string &fileName, std::uint64_t memoryNeeded,
                     const std::function<std::string_view()> &draw, const SaveOptions &options) {
    constexpr std::uint64_t Megabyte = 1 << 20;
    // The refusal gives the size in megabytes, rounded up: 1048577 bytes give 2.
    if (!RoomForBytes(memoryNeeded))
        throw GraphFileError(GraphFileError::Reason::PictureBeyondMemory,
                             (memoryNeeded + Megabyte - 1) / Megabyte);
    // Drawn before the file is created, so a drawing that throws touches no file; the viewed bytes
    // must stay valid until they are written.
    const std::string_view bytes = draw();
    // Optional, so that the file outlives the block that creates it.
    std::optional<ReplacingFile> file;
    try {
        file.emplace(fileName, ReplacingFile::Temporary::Unnamed, options);
    } catch (const GraphFileError &) {
        // Passed on unchanged, ahead of the handler that would report a creation failure.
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
