#pragma once
// How the system's error numbers become the input/output errors of the graph files.

#include "files/graph_files.h"

#include <string>

// A save written in place that failed once the target's content was touched: the number and the
// message of the failure, and what became of the old content, in words after them.
class InPlaceSaveError : public InOutError {
public:
    enum class OldContent {
        PutBack,    // the target holds its old content again, on disk
        KeptAside,  // it could not be put back; it is in the file keptIn() names
        Lost,       // it could neither be put back nor given a name
    };
    InPlaceSaveError(const InOutError &cause, OldContent oldContent, std::string keptIn = {});
    OldContent oldContent() const { return m_oldContent; }
    // The old content's file for KeptAside (the system's bytes of its name).
    const std::string &keptIn() const { return m_keptIn; }
    // What the message adds to the failure's own, in Windows-1251.
    const std::string &note() const { return m_note; }

private:
    OldContent m_oldContent;
    std::string m_keptIn;
    std::string m_note;
};

// The error for errno `error` raised by an operation on `path`: a missing file is 2 but a missing
// folder on its path 3, no free descriptor 4, a refused access or a folder given as the file 5,
// a full disk 101 ("Disk full") wherever it is met; a quota, a disk error, a read-only disk, a file
// too large, no lock, another file system, a busy file, no memory, a symbolic link loop, a name too
// long and a closed pipe their own number with a message in words; anything else "I/O error %d".
InOutError ErrorFromSystem(int error, const std::string &path);

// The folder that holds `path` ("." for a bare name), and the last part of it.
std::string DirectoryOf(const std::string &path);
std::string BaseNameOf(const std::string &path);
