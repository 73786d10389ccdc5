#pragma once
// How much more memory the process can get before an allocation fails or the kernel kills it: the
// least of the memory the system has available, the room under the memory cgroup's limit (v1 or
// v2, at every level up the hierarchy), and the room under the address-space and data limits.
// The machine's total alone is not enough: in a memory cgroup a table that fits the machine gets
// the program killed without a message.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class ProcessLimit { AddressSpace, Data };

// Where the figures come from, so that a test can feed its own.
struct MemorySources {
    // The text of a file: /proc/meminfo, /proc/self/status, /proc/self/cgroup,
    // /proc/self/mountinfo and the cgroup's memory files; nullopt when it cannot be read.
    std::function<std::optional<std::string>(const std::string &path)> fileText;
    // The soft limit in bytes; nullopt when there is none.
    std::function<std::optional<std::uint64_t>(ProcessLimit limit)> softLimit;
};

// The running system's files and limits.
MemorySources SystemMemorySources();

// The bytes the process can still get, or nullopt when no source tells.
std::optional<std::uint64_t> ObtainableMemory(const MemorySources &sources = SystemMemorySources());

// Whether the process can get the memory of `count` more points for the table and the chart: two
// extended values in PointX and PointY and two doubles on the chart each. True when no source
// tells.
bool RoomForPoints(std::uint64_t count, const MemorySources &sources = SystemMemorySources());
// Whether the process can get `bytes` more; true when no source tells.
bool RoomForBytes(std::uint64_t bytes, const MemorySources &sources = SystemMemorySources());

// Room in both arrays for `count` values each: false, with either array perhaps grown, where the
// memory cannot be had (std::bad_alloc) or the count is beyond what a vector holds
// (std::length_error).
bool ReserveBoth(std::vector<long double> &first, std::vector<long double> &second,
                 std::size_t count) noexcept;
