#include "system/memory_check.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr std::uint64_t Unlimited = std::numeric_limits<std::uint64_t>::max();

constexpr std::uint64_t BytesPerPoint = 2 * sizeof(long double) + 2 * sizeof(double);

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// A whole number of bytes as the cgroup files hold it; "max" in v2 means no limit.
std::optional<std::uint64_t> Number(std::string_view text) {
    text = Trimmed(text);
    if (text == "max")
        return Unlimited;
    std::uint64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr == text.data())
        return std::nullopt;
    return value;
}

// The value of the line "<name><separator> <number>..." of a text, if there is one.
std::optional<std::uint64_t> Field(const std::string &text, std::string_view name, char separator) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
            line[name.size()] == separator) {
            const std::string_view rest = Trimmed(std::string_view(line).substr(name.size() + 1));
            return Number(rest.substr(0, rest.find(' ')));
        }
    }
    return std::nullopt;
}

// "MemAvailable:  1234 kB" in /proc/meminfo, "VmSize:  1234 kB" in /proc/self/status.
std::optional<std::uint64_t> KilobyteField(const std::optional<std::string> &text,
                                           std::string_view name) {
    if (!text)
        return std::nullopt;
    const auto kilobytes = Field(*text, name, ':');
    if (!kilobytes || *kilobytes > Unlimited / 1024)
        return std::nullopt;
    return *kilobytes * 1024;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// /proc/self/mountinfo writes a blank, a tab, a newline and a backslash in a path as \ and three
// octal digits.
std::string Unescaped(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string_view digits = text.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(),
                            [](char c) { return c >= '0' && c <= '7'; })) {
                result += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 +
                                            (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

// A memory cgroup of the process: its folder and the folder where its hierarchy is mounted, which
// ends the walk up to the parents.
struct MemoryCgroup {
    std::string folder;
    std::string mountPoint;
    bool unified;  // v2
};

// The part of the cgroup path `path` below the mount's root `root`, or nullopt when the mount does
// not show that cgroup.
std::optional<std::string> BelowRoot(std::string_view path, std::string_view root) {
    if (root == "/")
        return std::string(path == "/" ? "" : path);
    if (path.compare(0, root.size(), root) != 0 ||
        (path.size() > root.size() && path[root.size()] != '/'))
        return std::nullopt;
    return std::string(path.substr(root.size()));
}

std::vector<MemoryCgroup> MemoryCgroups(const MemorySources &sources) {
    const auto membership = sources.fileText("/proc/self/cgroup");
    const auto mounts = sources.fileText("/proc/self/mountinfo");
    if (!membership || !mounts)
        return {};
    // "0::/path" in v2; "4:memory:/path" in v1, the controllers separated by commas.
    std::optional<std::string> unifiedPath, memoryPath;
    std::istringstream lines(*membership);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string_view controllers =
            std::string_view(line).substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty())
            unifiedPath = path;
        const auto names = Split(controllers, ',');
        if (std::find(names.begin(), names.end(), "memory") != names.end())
            memoryPath = path;
    }
    // "36 32 0:33 <root> <mount point> <options> [optional fields] - <type> <source> <super
    // options>"
    std::vector<MemoryCgroup> cgroups;
    std::istringstream mountLines(*mounts);
    for (std::string line; std::getline(mountLines, line);) {
        const auto fields = Split(line, ' ');
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || fields.end() - dash < 4)
            continue;
        const std::string_view type = dash[1];
        const auto options = Split(dash[3], ',');
        const bool unified = type == "cgroup2";
        const bool memory = type == "cgroup" &&
                            std::find(options.begin(), options.end(), "memory") != options.end();
        const std::optional<std::string> &path = unified ? unifiedPath : memoryPath;
        if (!(unified || memory) || !path)
            continue;
        const auto below = BelowRoot(*path, Unescaped(fields[3]));
        if (!below)
            continue;
        const std::string mountPoint = Unescaped(fields[4]);
        cgroups.push_back({mountPoint + *below, mountPoint, unified});
    }
    return cgroups;
}

// The room under one cgroup's own limit. Its use counts the page cache, of which the kernel takes
// back the inactive part before it fails or kills anything: that part is room as well.
std::optional<std::uint64_t> CgroupRoom(const MemorySources &sources, const std::string &folder,
                                        bool unified) {
    const auto read = [&](const char *name) { return sources.fileText(folder + "/" + name); };
    const auto limitText = read(unified ? "memory.max" : "memory.limit_in_bytes");
    const auto usageText = read(unified ? "memory.current" : "memory.usage_in_bytes");
    if (!limitText || !usageText)
        return std::nullopt;
    const auto limit = Number(*limitText);
    const auto usage = Number(*usageText);
    if (!limit || !usage || *limit == Unlimited)
        return std::nullopt;
    std::uint64_t inUse = *usage;
    if (const auto stat = read("memory.stat")) {
        // v1 counts the hierarchy below in "total_" lines, as its usage does.
        if (const auto inactive =
                Field(*stat, unified ? "inactive_file" : "total_inactive_file", ' '))
            inUse -= std::min(inUse, *inactive);
    }
    return *limit > inUse ? *limit - inUse : 0;
}

// The room under a limit of the process, less what it already uses of it.
std::optional<std::uint64_t> LimitRoom(std::optional<std::uint64_t> limit,
                                       std::optional<std::uint64_t> used) {
    if (!limit)
        return std::nullopt;
    const std::uint64_t inUse = used.value_or(0);
    return *limit > inUse ? *limit - inUse : 0;
}

}  // namespace

MemorySources SystemMemorySources() {
    return {
        [](const std::string &path) -> std::optional<std::string> {
            std::ifstream file(path);
            if (!file)
                return std::nullopt;
            std::string text{std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>()};
            if (file.bad())
                return std::nullopt;
            return text;
        },
        [](ProcessLimit limit) -> std::optional<std::uint64_t> {
            rlimit value{};
            if (getrlimit(limit == ProcessLimit::AddressSpace ? RLIMIT_AS : RLIMIT_DATA, &value) !=
                    0 ||
                value.rlim_cur == RLIM_INFINITY)
                return std::nullopt;
            return static_cast<std::uint64_t>(value.rlim_cur);
        },
    };
}

std::optional<std::uint64_t> ObtainableMemory(const MemorySources &sources) {
    std::optional<std::uint64_t> least;
    const auto consider = [&](std::optional<std::uint64_t> room) {
        if (room)
            least = least ? std::min(*least, *room) : *room;
    };

    // MemAvailable counts what the system can free without swapping; kernels before 3.14 give the
    // total only.
    const auto meminfo = sources.fileText("/proc/meminfo");
    const auto available = KilobyteField(meminfo, "MemAvailable");
    consider(available ? available : KilobyteField(meminfo, "MemTotal"));

    // A parent's limit holds for everything below it.
    for (const MemoryCgroup &cgroup : MemoryCgroups(sources)) {
        std::string folder = cgroup.folder;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        for (;;) {
            consider(CgroupRoom(sources, folder, cgroup.unified));
            if (folder.size() <= cgroup.mountPoint.size())
                break;
            folder.erase(std::max<std::size_t>(folder.find_last_of('/'), 1));
        }
    }

    const auto status = sources.fileText("/proc/self/status");
    consider(
        LimitRoom(sources.softLimit(ProcessLimit::AddressSpace), KilobyteField(status, "VmSize")));
    // The data limit counts the private writable mappings, which /proc shows as VmData.
    consider(LimitRoom(sources.softLimit(ProcessLimit::Data), KilobyteField(status, "VmData")));
    return least;
}

bool RoomForPoints(std::uint64_t count, const MemorySources &sources) {
    // Divided rather than multiplied: a file's count times 48 can pass 2^64.
    const auto memory = ObtainableMemory(sources);
    return !memory || count <= *memory / BytesPerPoint;
}

bool RoomForBytes(std::uint64_t bytes, const MemorySources &sources) {
    const auto memory = ObtainableMemory(sources);
    return !memory || bytes <= *memory;
}

bool ReserveBoth(std::vector<long double> &first, std::vector<long double> &second,
                 std::size_t count) noexcept {
    try {
        first.reserve(count);
        second.reserve(count);
        return true;
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
    }
    return false;
}
