/*
 * Makes the extended attributes of one open file match those of another. CopyAttributes lists the
 * names on both files, removes from the target what the source lacks, then copies each remaining
 * value across. Lists and values can change size between asking for the size and fetching the
 * data, so both readers start again on ERANGE.
 */
#include "files/file_attributes.h"

#include "files/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/xattr.h>
#include <vector>

namespace {

// Names of extended attributes, each ended by a NUL, as listxattr gives them; empty where the file
// system keeps none. False when the list cannot be read.
bool ListAttributes(int fd, std::string &names) {
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            names.clear();
            // A file system without attributes counts as an empty list, so two such files copy
            // successfully with nothing to do.
            return errno == ENOTSUP;
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)  // the list grew in between: ask again
            return false;
    }
}

std::vector<std::string> Split(const std::string &names) {
    std::vector<std::string> result;
    for (std::size_t start = 0; start < names.size();) {
        const std::size_t end = names.find('\0', start);
        result.push_back(names.substr(start, end - start));
        // Stepping over the NUL keeps the final one from yielding an empty name:
        // "user.a\0user.b\0" gives two entries.
        start = end == std::string::npos ? names.size() : end + 1;
    }
    return result;
}

bool ReadAttribute(int fd, const std::string &name, std::string &value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

}  // namespace

// There is no undo: after false, `to` keeps the removals and values already made.
bool CopyAttributes(int from, int to) {
    std::string fromNames, toNames;
    if (!ListAttributes(from, fromNames) || !ListAttributes(to, toNames))
        return false;
    const std::vector<std::string> wanted = Split(fromNames);
    for (const std::string &name : Split(toNames)) {
        const bool unwanted = std::find(wanted.begin(), wanted.end(), name) == wanted.end();
        if (unwanted && Calls().fremovexattr(to, name.c_str()) != 0)
            return false;
    }
    std::string value;
    // Flag 0 creates an attribute or replaces its value, so names already on `to` need no separate
    // case.
    for (const std::string &name : wanted) {
        if (!ReadAttribute(from, name, value) ||
            Calls().fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}
