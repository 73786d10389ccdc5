#include "files/system_errors.h"

#include "files/cp1251_literal.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

// A system failure that the table of numbers does not name, told in words.
class WordedError : public InOutError {
public:
    WordedError(int number, std::string_view words) : InOutError(number, Cp1251FromUtf8(words)) {}
};

}  // namespace

std::string DirectoryOf(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

InOutError ErrorFromSystem(int error, const std::string &path) {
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
    case ELOOP:
        return WordedError(error, "Символьные ссылки образуют петлю или их слишком много подряд");
    case ENAMETOOLONG:
        return WordedError(error, "Слишком длинное имя файла или одной из папок на его пути");
    case EPIPE:
        return WordedError(error, "Канал закрыт: программа, которая его читала, завершилась");
    default:
        return InOutError::systemError(error);
    }
}
