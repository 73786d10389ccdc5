#pragma once
// A picture's bytes written as a file, through the same writer as the graph files, with the
// picture's own messages: the file cannot be created, or it cannot be written.

#include "files/errors.h"
#include "files/replacing_file.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// A picture larger than the memory the process can get, with the megabytes it needs.
class PictureMemoryError : public FileRefusal {
public:
    explicit PictureMemoryError(std::uint64_t megabytes);
};

class PictureFileError : public InOutError {
public:
    PictureFileError(bool created, const InOutError &cause, std::string reason);
    // False: the file could not be created; true: it was, but could not be written.
    bool created() const { return m_created; }
    // Why, in Windows-1251 words; empty where the message without it says all (a missing file or
    // folder, no free descriptor, a refused access: the numbers 2 to 5).
    const std::string &reason() const { return m_reason; }
    // For a file written in place, what became of its old content (". Файл не сохранён: ..."),
    // which the reason ends with; empty otherwise.
    const std::string &note() const { return m_note; }

private:
    bool m_created;
    std::string m_reason;
    std::string m_note;
};

// Draws the picture with `draw` and writes the bytes it gives as the whole file. A picture whose
// `memoryNeeded` bytes the process cannot get is refused before it is drawn, with
// PictureMemoryError. A device, a pipe or a socket, and a file another save holds, are refused with
// the FileRefusal the graph files' writer gives; SaveStopped passes through.
void SavePictureFile(const std::string &fileName, std::uint64_t memoryNeeded,
                     const std::function<std::string_view()> &draw,
                     const SaveOptions &options = {});
