#include "batch/batch_outputs.h"

#include "edge/system_names.h"

#include <climits>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// As many links as the system follows in one name.
constexpr int LinksFollowed = 40;

std::string absolute(const std::string &path) {
    if (path.starts_with('/'))
        return path;
    char folder[PATH_MAX];
    return ::getcwd(folder, sizeof folder) ? std::string(folder) + '/' + path : path;
}

// A path's folder and last name; the folder of a bare name is ".".
std::pair<std::string, std::string> split(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The folder with every link and every "." and ".." resolved, as the system finds it.
std::optional<std::string> canonicalFolder(const std::string &folder) {
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved) == nullptr)
        return std::nullopt;
    return std::string(resolved);
}

bool isDescriptorNumber(std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The descriptor that a path names by itself, once its folder is resolved: /dev/fd and
// /proc/self/fd resolve to /proc/<this process>/fd, /proc/thread-self/fd to a folder of
// /proc/<this process>/task.
std::optional<int> descriptorNamed(const std::string &path) {
    const auto [folder, name] = split(path);
    const std::optional<std::string> canonical = canonicalFolder(folder);
    if (!canonical)
        return std::nullopt;
    if (*canonical == "/dev") {
        if (name == "stdin")
            return STDIN_FILENO;
        if (name == "stdout")
            return STDOUT_FILENO;
        if (name == "stderr")
            return STDERR_FILENO;
        return std::nullopt;
    }
    if (!isDescriptorNumber(name))
        return std::nullopt;
    const std::string own = "/proc/" + std::to_string(::getpid());
    const std::string tasks = own + "/task/";
    const bool ofThread = canonical->starts_with(tasks) && canonical->ends_with("/fd") &&
                          canonical->find('/', tasks.size()) == canonical->size() - 3;
    if (*canonical == own + "/fd" || ofThread)
        return std::stoi(name);
    return std::nullopt;
}

// Where a symbolic link leads, as a path; nothing when `path` is no link.
std::optional<std::string> linkTarget(const std::string &path) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || std::size_t(length) == sizeof target)
        return std::nullopt;
    std::string next(target, std::size_t(length));
    if (!next.starts_with('/'))
        next = split(path).first + '/' + next;
    return next;
}

std::string keyOf(const struct stat &status) {
    return "file " + std::to_string(status.st_dev) + ':' + std::to_string(status.st_ino);
}

}  // namespace

std::optional<int> OutputDescriptor(const QString &name) {
    if (name == u"-"_s)
        return STDOUT_FILENO;
    std::string path = SystemFileName(name);
    for (int links = 0; links <= LinksFollowed; ++links) {
        if (const std::optional<int> fd = descriptorNamed(path))
            return fd;
        const std::optional<std::string> next = linkTarget(path);
        if (!next)
            return std::nullopt;
        path = *next;
    }
    return std::nullopt;
}

std::string OutputFileKey(const QString &name) {
    struct stat status {};
    if (const std::optional<int> fd = OutputDescriptor(name))
        return ::fstat(*fd, &status) == 0 ? keyOf(status) : "descriptor " + std::to_string(*fd);
    std::string path = SystemFileName(name);
    if (::stat(path.c_str(), &status) == 0)
        return keyOf(status);
    // A name that no file has yet: where the file will be, past the links that lead there.
    for (int links = 0; links < LinksFollowed; ++links) {
        const std::optional<std::string> next = linkTarget(path);
        if (!next)
            break;
        path = *next;
    }
    const auto [folder, last] = split(absolute(path));
    return "name " + canonicalFolder(folder).value_or(folder) + '/' + last;
}
