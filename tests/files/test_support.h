#pragma once
// What the graph file tests share: a folder of their own, raw and sparse files, a receiver that
// records what a reader hands over, and a child process for limits and permissions.

#include "files/graph_files.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using Bytes = std::vector<unsigned char>;

struct Recording final : GraphReceiver {
    std::vector<std::string> calls;  // "open", "formula", "range", "point", "end", in order
    std::string formulaText;
    long double xEnd = -1, xStart = -1, xStep = -1;
    std::vector<std::pair<long double, long double>> points;
    // Kept apart from `calls`: the most points told, and after how many calls it came. With a
    // `room`, more points than that are refused, as the open command refuses them.
    std::optional<std::uint64_t> pointsTold;
    std::size_t callsBeforePointsTold = 0;
    std::optional<std::uint64_t> room;

    void fileOpened() override { calls.push_back("open"); }
    void formula(const std::string &text) override {
        calls.push_back("formula");
        formulaText = text;
    }
    void range(long double end, long double start, long double step) override {
        calls.push_back("range");
        xEnd = end;
        xStart = start;
        xStep = step;
    }
    void pointsAhead(std::uint64_t most) override {
        pointsTold = most;
        callsBeforePointsTold = calls.size();
        if (room && most > *room)
            throw GraphFileError(GraphFileError::Reason::PointsBeyondMemory, most);
    }
    void point(long double x, long double y) override {
        calls.push_back("point");
        points.emplace_back(x, y);
    }
    void endReached() override { calls.push_back("end"); }
};

// The calls a whole read makes for `pointCount` points.
std::vector<std::string> CallsOfWholeRead(std::size_t pointCount);

// The four file operations, each on a small table of y = x^2 from 0 to 1 at a step of 0.5.
enum class Operation { WriteBinary, WriteText, ReadBinary, ReadText };
void Perform(Operation operation, const std::string &name);

// What an action ended with: "ok", or the error's number and message ("5 File access denied"),
// "InvalidOp Invalid floating point operation" for the engine's error, "refused " and the message
// for a GraphFileError.
std::string Outcome(const std::function<void()> &action);

// The messages of GraphFileError, as the Windows-1251 bytes the user's screen decodes.
// "Формула в файле слишком длинная: в ней может быть не больше 1048576 знаков"
extern const std::string FormulaTooLongMessage;
// "Открыть можно только обычный файл, а не устройство, канал или сокет"
extern const std::string OpenNotRegularMessage;
// "Сохранить можно только в обычный файл, а не в устройство, канал или сокет"
extern const std::string SaveNotRegularMessage;
// "Недостаточно памяти для файла: в нём может быть до <points> точек"
std::string PointsBeyondMemoryMessage(std::uint64_t points);

// Runs `body` in a forked child and returns the text it returned. With `unprivileged`, a child
// running as root first becomes the user nobody, so that file permissions apply to it as well;
// nullopt when that is refused.
std::optional<std::string> InChild(const std::function<std::string()> &body, bool unprivileged);

// In a child: lets the process map at most `headroom` bytes more than it has mapped now, so that
// any large allocation fails. False when the limit cannot be set.
bool LimitAddressSpace(std::uint64_t headroom);

Bytes ReadBytes(const std::string &path);
void WriteBytes(const std::string &path, const Bytes &bytes);
// `head`, then zeros up to `size` bytes, which the file system keeps as a hole.
void WriteSparse(const std::string &path, const Bytes &head, std::uint64_t size);
Bytes ToBytes(const std::string &text);

// A fresh folder per test, removed afterwards.
class FolderTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string &name) const { return m_folder + "/" + name; }
    // The names in the folder, sorted.
    std::vector<std::string> names() const;
    // Lets a child running as nobody create and replace files in the folder.
    void openFolderToAll() const;

    std::string m_folder;
};
