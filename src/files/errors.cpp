/*
 * Turns failures met while reading or saving files into exceptions that carry a number and a
 * finished message. The constructors settle the wording once, through MessageOf and NoteOf, and
 * hand it to std::runtime_error. ErrorFromSystem is the way in from errno: it picks a table
 * number, a WordedError or the bare system number, and returns the error rather than throwing it.
 * Russian texts pass through Cp1251FromUtf8 before they enter a message, while the English ones
 * are plain ASCII and need no conversion.
 */
#include "files/errors.h"

#include "files/cp1251.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

// Number 0 has no entry: FileRefusal passes its own text to the other constructor and does not
// come through here.
std::string MessageOf(int number) {
    switch (number) {
    case 2:
        return "File not found";
    case 3:
        return "Invalid filename";
    case 4:
        return "Too many open files";
    case 5:
        return "File access denied";
    case 100:
        return "Read beyond end of file";
    case 101:
        return "Disk full";
    case 106:
        return "Invalid numeric input";
    default:
        return "I/O error " + std::to_string(number);
    }
}

std::string MessageOf(GraphFileError::Reason reason, std::uint64_t points) {
    switch (reason) {
    case GraphFileError::Reason::FormulaTooLong:
        return Cp1251FromUtf8("Формула в файле слишком длинная: в ней может быть не больше " +
                              std::to_string(MaxFormulaLength) + " знаков");
    case GraphFileError::Reason::OpenNotRegular:
        return Cp1251FromUtf8(
            "Открыть можно только обычный файл, а не устройство, канал или сокет");
    case GraphFileError::Reason::SaveNotRegular:
        return Cp1251FromUtf8(
            "Сохранить можно только в обычный файл, а не в устройство, канал или сокет");
    case GraphFileError::Reason::SaveSystemFile:
        return Cp1251FromUtf8("Сохранить можно только в обычный файл, а не в файл, который "
                              "заполняет сама система (в /proc или /sys)");
    case GraphFileError::Reason::NoRoomForOldContent:
        return Cp1251FromUtf8("Файл не сохранён и не изменён: ни на его диске, ни в папке "
                              "временных файлов нет места для копии его прежнего содержимого, "
                              "которая нужна на время записи");
    case GraphFileError::Reason::PointsBeyondMemory:
        return Cp1251FromUtf8("Недостаточно памяти для файла: в нём может быть до " +
                              std::to_string(points) + " точек");
    }
    // Reached only by a value outside the enumeration, since the switch covers each Reason and has
    // no default.
    return {};
}

// A system failure that the table of numbers does not name, told in words.
class WordedError : public InOutError {
public:
    // Has no fields of its own, so ErrorFromSystem can return it by value as a plain InOutError:
    // the copy keeps both number and message. A field added here would be cut off on that return.
    WordedError(int number, std::string_view words) : InOutError(number, Cp1251FromUtf8(words)) {}
};

// The texts begin with a full stop because they are appended to the cause's message. Characters of
// keptIn that the code page lacks become "?", so code that needs to open the file must take its
// name from the exception's keptIn(), not from the text.
std::string NoteOf(InPlaceSaveError::OldContent oldContent, const std::string &keptIn) {
    switch (oldContent) {
    case InPlaceSaveError::OldContent::PutBack:
        return Cp1251FromUtf8(". Файл не сохранён: его прежнее содержимое возвращено на место");
    case InPlaceSaveError::OldContent::KeptAside:
        return Cp1251FromUtf8(". Файл не сохранён и испорчен: его прежнее содержимое вернуть не "
                              "удалось, оно сохранено в файле ") +
               // The name is the system's bytes, UTF-8 as the window decodes names; the message is
               // Windows-1251, which holds its Russian letters.
               Cp1251FromUtf8(keptIn);
    case InPlaceSaveError::OldContent::Lost:
        return Cp1251FromUtf8(". Файл не сохранён и испорчен: его прежнее содержимое не удалось "
                              "ни вернуть, ни сохранить");
    }
    return {};
}

}  // namespace

InOutError::InOutError(int number) : std::runtime_error(MessageOf(number)), m_number(number) {}

InOutError::InOutError(int number, const std::string &message)
    : std::runtime_error(message), m_number(number) {}

GraphFileError::GraphFileError(Reason reason, std::uint64_t points)
    : FileRefusal(MessageOf(reason, points)), m_reason(reason) {}

InOutError InOutError::systemError(int errorNumber) {
    return InOutError(errorNumber, "I/O error " + std::to_string(errorNumber));
}

SaveLockedError::SaveLockedError()
    : FileRefusal(Cp1251FromUtf8("Этот файл сейчас сохраняет другая программа; попробуйте "
                                 "сохранить ещё раз, когда она закончит")) {}

// Keeps the cause's number: a full disk is still 101, and its message reads "Disk full" followed
// by the note. The order matters: the base class reads keptIn before it is moved from, and m_note
// is built from m_keptIn, which the class must therefore declare first.
InPlaceSaveError::InPlaceSaveError(const InOutError &cause, OldContent oldContent,
                                   std::string keptIn)
    : InOutError(cause.number(), cause.what() + NoteOf(oldContent, keptIn)),
      m_oldContent(oldContent), m_keptIn(std::move(keptIn)), m_note(NoteOf(oldContent, m_keptIn)) {}

std::string DirectoryOf(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // For "/a.txt" the slash is at 0, and cutting there would leave an empty string instead of the
    // root folder.
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// A path that ends in a slash, such as "data/", gives an empty name.
std::string BaseNameOf(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

InOutError ErrorFromSystem(int error, const std::string &path) {
    switch (error) {
    // ENOENT does not tell which part of the path is missing, so the folder is looked up
    // separately: for "/data/a.txt", 2 when "/data" is a folder and 3 when it is not found.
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
    // A folder given as the file to read or write is refused access, not a failure of its own.
    case EISDIR:
        return InOutError(5);
    // A full disk reads the same wherever the save meets it: the first write, a write cut short,
    // the room secured for a file written in place, the copy into it.
    case ENOSPC:
        return InOutError(101);
    case EDQUOT:
        return WordedError(error, "Превышена дисковая квота: место на диске, отведённое "
                                  "пользователю, занято");
    // EIO shares the number 5 with a refused access, so only the message tells the two apart.
    case EIO:
        return WordedError(error,
                           "Ошибка ввода-вывода: диск не смог прочитать или записать данные");
    case EROFS:
        return WordedError(error, "Диск доступен только для чтения");
    case EFBIG:
        return WordedError(error, "Файл больше, чем позволяют файловая система или ограничение "
                                  "размера файлов");
    case ENOLCK:
        return WordedError(error, "Система не смогла заблокировать файл: блокировок не хватает");
    case EXDEV:
        return WordedError(error, "Файл нельзя перенести в другую файловую систему");
    case ETXTBSY:
        return WordedError(error, "Файл занят: это программа, которая сейчас выполняется");
    case EBUSY:
        return WordedError(error, "Файл занят системой");
    case ENOMEM:
        return WordedError(error, "Системе не хватило памяти");
    case ELOOP:
        return WordedError(error, "Символьные ссылки образуют петлю или их слишком много подряд");
    case ENAMETOOLONG:
        return WordedError(error, "Слишком длинное имя файла или одной из папок на его пути");
    case EPIPE:
        return WordedError(error, "Канал закрыт: программа, которая его читала, завершилась");
    default:
        // Going through the table would mislabel small errno values: EINTR is 4 on Linux, which
        // the table words as "Too many open files".
        return InOutError::systemError(error);
    }
}
