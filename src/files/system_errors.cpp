#include "files/system_errors.h"

#include <cerrno>
#include <sys/stat.h>

std::string DirectoryOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

InOutError ErrorFromSystem(int error, const std::string &path)
{
    switch (error) {
    case ENOENT: {
        struct stat folder;
        const bool folderExists =
            stat(DirectoryOf(path).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
        return InOutError(folderExists ? 2 : 3);
    }
    case ENOTDIR:
        return InOutError(3);
    case EMFILE:
    case ENFILE:
        return InOutError(4);
    case EACCES:
    case EPERM:
    case EROFS:
    // A folder given as the file to read or write is refused access, not a failure of its own.
    case EISDIR:
        return InOutError(5);
    default:
        return InOutError::systemError(error);
    }
}
