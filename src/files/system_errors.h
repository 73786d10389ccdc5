#pragma once
// How the system's error numbers become the input/output errors of the graph files.

#include "files/graph_files.h"

#include <string>

// The error for errno `error` raised by an operation on `path`: a missing file is 2 but a missing
// folder on its path 3, no free descriptor 4, a refused access or a folder given as the file 5,
// a symbolic link loop, a name too long and a closed pipe a message in words, anything else
// "I/O error %d".
InOutError ErrorFromSystem(int error, const std::string &path);

// The folder that holds `path` ("." for a bare name), and the last part of it.
std::string DirectoryOf(const std::string &path);
std::string BaseNameOf(const std::string &path);
