// The memory a build may take: the least of available memory, the cgroup's room up its hierarchy
// (v1 and v2) and the room under the process limits, from fed texts; the room for a count of
// points; and a build refused under a real address-space or data limit in a child process.

#include "system/memory_check.h"

#include "expr/MyMath.h"
#include "files/test_support.h"
#include "plot/formula.h"
#include "plot/graph_build.h"
#include "plot/recording_view.h"

#include <fstream>
#include <map>
#include <ostream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;
constexpr std::uint64_t GiB = 1024 * MiB;

const std::string MemInfo =
    "MemTotal:       24680000 kB\nMemFree:        20000000 kB\n"
    "MemAvailable:   16777216 kB\nBuffers:          100000 kB\n";  // 16 GiB available
const std::string Status =
    "Name:\tkurvex\nVmPeak:\t  400000 kB\nVmSize:\t  307200 kB\nVmData:\t  204800 kB\n";
// The v1 controllers mounted one per hierarchy, cgroup2 beside them, as on a hybrid system.
const std::string Mounts =
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime shared:9 - cgroup cgroup rw,cpu\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime shared:12 - cgroup cgroup rw,memory\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime shared:18 - cgroup2 cgroup2 rw\n";
const std::string UnifiedOnly =
    "27 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";

struct MemoryCase {
    const char *name;
    std::map<std::string, std::string> files;
    std::optional<std::uint64_t> addressSpaceLimit;
    std::optional<std::uint64_t> dataLimit;
    std::optional<std::uint64_t> expected;
};
void PrintTo(const MemoryCase &c, std::ostream *os) { *os << c.name; }

MemorySources Fed(const MemoryCase &c) {
    return {[&c](const std::string &path) -> std::optional<std::string> {
                const auto found = c.files.find(path);
                return found == c.files.end() ? std::nullopt
                                              : std::optional<std::string>(found->second);
            },
            [&c](ProcessLimit limit) {
                return limit == ProcessLimit::AddressSpace ? c.addressSpaceLimit : c.dataLimit;
            }};
}

std::map<std::string, std::string> With(std::map<std::string, std::string> files,
                                        const std::map<std::string, std::string> &more) {
    files.insert(more.begin(), more.end());
    return files;
}

const std::map<std::string, std::string> Machine = {{"/proc/meminfo", MemInfo},
                                                    {"/proc/self/status", Status}};

const std::string V2 = "/sys/fs/cgroup/user.slice/kurvex.scope/";
const std::string V1 = "/sys/fs/cgroup/memory/process_api/d437/";

class ObtainableMemoryFrom : public testing::TestWithParam<MemoryCase> {};

TEST_P(ObtainableMemoryFrom, IsTheLeastRoom) {
    EXPECT_EQ(ObtainableMemory(Fed(GetParam())), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ObtainableMemoryFrom,
    testing::Values(
        MemoryCase{"nothing_known", {}, {}, {}, std::nullopt},
        MemoryCase{"available_memory", Machine, {}, {}, 16 * GiB},
        MemoryCase{"total_where_available_is_not_told",
                   {{"/proc/meminfo", "MemTotal:       1048576 kB\nMemFree:          10 kB\n"}},
                   {},
                   {},
                   1 * GiB},
        // 3 GiB less 2.5 GiB in use, of which 512 MiB is inactive page cache the kernel takes back.
        MemoryCase{
            "cgroup_v2",
            With(Machine, {{"/proc/self/cgroup", "0::/user.slice/kurvex.scope\n"},
                           {"/proc/self/mountinfo", UnifiedOnly},
                           {V2 + "memory.max", "3221225472\n"},
                           {V2 + "memory.current", "2684354560\n"},
                           {V2 + "memory.stat", "anon 2147483648\nfile 536870912\nactive_file 0\n"
                                                "inactive_file 536870912\n"}}),
            {},
            {},
            1 * GiB},
        // The scope has no limit of its own; its parent's holds, less what the whole slice uses.
        MemoryCase{"cgroup_v2_parent",
                   With(Machine, {{"/proc/self/cgroup", "0::/user.slice/kurvex.scope\n"},
                                  {"/proc/self/mountinfo", UnifiedOnly},
                                  {V2 + "memory.max", "max\n"},
                                  {V2 + "memory.current", "104857600\n"},
                                  {"/sys/fs/cgroup/user.slice/memory.max", "2147483648\n"},
                                  {"/sys/fs/cgroup/user.slice/memory.current", "1879048192\n"}}),
                   {},
                   {},
                   256 * MiB},
        // Using more than the limit leaves no room; the kernel is reclaiming already.
        MemoryCase{"cgroup_v2_over_its_limit",
                   With(Machine, {{"/proc/self/cgroup", "0::/user.slice/kurvex.scope\n"},
                                  {"/proc/self/mountinfo", UnifiedOnly},
                                  {V2 + "memory.max", "1000\n"},
                                  {V2 + "memory.current", "5000\n"}}),
                   {},
                   {},
                   0},
        MemoryCase{
            "cgroup_v1",
            With(Machine,
                 {{"/proc/self/cgroup", "9:name=systemd:/\n4:memory:/process_api/d437\n0::/\n"},
                  {"/proc/self/mountinfo", Mounts},
                  {V1 + "memory.limit_in_bytes", "3221225472\n"},
                  {V1 + "memory.usage_in_bytes", "3087007744\n"},
                  {V1 + "memory.stat", "cache 0\ninactive_file 999999999\ntotal_inactive_file 0\n"},
                  {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
                  {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "4481466368\n"}}),
            {},
            {},
            128 * MiB},
        // Controllers mounted together, and a cgroup namespace: the mount's root is the process's
        // cgroup's parent, and the walk stops at the mount.
        MemoryCase{
            "cgroup_v1_joint_controllers_in_a_namespace",
            With(Machine,
                 {{"/proc/self/cgroup", "3:cpu,memory:/docker/abc/app\n"},
                  {"/proc/self/mountinfo", "50 40 0:44 /docker/abc /sys/fs/cgroup/cpu\\040memory "
                                           "ro - cgroup cgroup rw,cpu,memory\n"},
                  {"/sys/fs/cgroup/cpu memory/app/memory.limit_in_bytes", "1073741824"},
                  {"/sys/fs/cgroup/cpu memory/app/memory.usage_in_bytes", "536870912"},
                  {"/sys/fs/cgroup/cpu memory/memory.limit_in_bytes", "1048576"},
                  {"/sys/fs/cgroup/cpu memory/memory.usage_in_bytes", "0"},
                  {"/sys/fs/cgroup/memory.limit_in_bytes", "1"},
                  {"/sys/fs/cgroup/memory.usage_in_bytes", "0"}}),
            {},
            {},
            1 * MiB},
        // A cgroup that the mount does not show is left alone.
        MemoryCase{"cgroup_outside_the_mount",
                   With(Machine, {{"/proc/self/cgroup", "0::/elsewhere\n"},
                                  {"/proc/self/mountinfo",
                                   "27 23 0:26 /kurvex /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
                                  {"/sys/fs/cgroup/memory.max", "1"},
                                  {"/sys/fs/cgroup/memory.current", "0"}}),
                   {},
                   {},
                   16 * GiB},
        // 1 GiB of address space less the 300 MiB mapped already; 250 MiB of data less 200 MiB.
        MemoryCase{"address_space_limit", Machine, 1 * GiB, {}, 1 * GiB - 300 * MiB},
        MemoryCase{"data_limit", Machine, {}, 250 * MiB, 50 * MiB},
        MemoryCase{"limits_already_passed", Machine, 100 * MiB, 100 * MiB, 0},
        MemoryCase{"limit_without_the_use", {}, 64 * MiB, {}, 64 * MiB}),
    [](const testing::TestParamInfo<MemoryCase> &param) { return std::string(param.param.name); });

// Room for points: 48 bytes each, against what the sources tell.
struct RoomCase {
    const char *name;
    std::optional<std::uint64_t> room;  // as an address-space limit, the only source told
    std::uint64_t count;
    bool expected;
};
void PrintTo(const RoomCase &c, std::ostream *os) { *os << c.name; }

class RoomForPointsOf : public testing::TestWithParam<RoomCase> {};

TEST_P(RoomForPointsOf, TakesFortyEightBytesEach) {
    const RoomCase &c = GetParam();
    const MemorySources sources{[](const std::string &) { return std::optional<std::string>(); },
                                [&c](ProcessLimit limit) {
                                    return limit == ProcessLimit::AddressSpace ? c.room
                                                                               : std::nullopt;
                                }};
    EXPECT_EQ(RoomForPoints(c.count, sources), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, RoomForPointsOf,
    testing::Values(RoomCase{"nothing_known", std::nullopt, UINT64_MAX, true},
                    RoomCase{"exactly_enough", 48000, 1000, true},
                    RoomCase{"one_byte_short", 47999, 1000, false},
                    RoomCase{"no_room_no_points", 0, 0, true},
                    RoomCase{"no_room_one_point", 0, 1, false},
                    // 2^60 points are 3 * 2^64 bytes, which a multiplication would wrap to 0.
                    RoomCase{"bytes_beyond_64_bits", std::uint64_t{1} << 63, std::uint64_t{1} << 60,
                             false},
                    RoomCase{"largest_count", UINT64_MAX - 1, UINT64_MAX, false}),
    [](const testing::TestParamInfo<RoomCase> &param) { return std::string(param.param.name); });

// "Недостаточно памяти для 7000000 точек; увеличьте шаг или сузьте диапазон", as the Windows-1251
// bytes the user reads.
const std::string NoMemoryFor7M =
    "\xcd\xe5\xe4\xee\xf1\xf2\xe0\xf2\xee\xf7\xed\xee \xef\xe0\xec\xff\xf2\xe8 "
    "\xe4\xeb\xff 7000000 \xf2\xee\xf7\xe5\xea; "
    "\xf3\xe2\xe5\xeb\xe8\xf7\xfc\xf2\xe5 \xf8\xe0\xe3 \xe8\xeb\xe8 \xf1\xf3\xe7\xfc\xf2\xe5 "
    "\xe4\xe8\xe0\xef\xe0\xe7\xee\xed";

std::uint64_t MappedNow(const char *field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stoull(line.substr(std::string(field).size())) * KiB;
    return 0;
}

struct LimitCase {
    const char *name;
    ProcessLimit limit;
    const char *statusField;  // what /proc/self/status shows of the process's use of that limit
};
void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }

class BuildUnderLimit : public testing::TestWithParam<LimitCase> {};

// 7 000 000 points need 336 MB; the child may get 256 MiB more. The two point arrays alone (224 MB)
// would still be allocated, and the build would start on a table that the chart cannot hold.
TEST_P(BuildUnderLimit, IsRefusedBeforeAllocating) {
    const LimitCase &c = GetParam();
    const auto outcome = InChild(
        [&] {
            alarm(60);
            SetDecimalSeparator(',');
            FillConstants();
            PointX.assign(3, 77);
            PointY.assign(3, 88);
            const auto resource = c.limit == ProcessLimit::AddressSpace ? RLIMIT_AS : RLIMIT_DATA;
            rlimit limit{};
            getrlimit(resource, &limit);
            limit.rlim_cur = MappedNow(c.statusField) + 256 * MiB;
            if (setrlimit(resource, &limit) != 0)
                return std::string("setrlimit failed");
            const auto room = ObtainableMemory();
            // What the process maps meanwhile moves the room by a few pages.
            if (!room || *room > 260 * MiB || *room < 200 * MiB)
                return "room " + (room ? std::to_string(*room) : std::string("unknown"));
            RecordingView view;
            view.fields = {{Field::Func, "x"},
                           {Field::XStart, "0"},
                           {Field::XEnd, "6999999"},
                           {Field::Step, "1"}};
            view.onEvents = [] { StopGraph(); };
            try {
                BuildGraph(view);
            } catch (const GraphError &error) {
                return std::string(error.what()) + ";" + std::to_string(PointX.size()) + ";" +
                       std::to_string(view.eventRounds);
            }
            return "built " + std::to_string(PointX.size()) + " points";
        },
        false);
    EXPECT_EQ(outcome.value_or(""), NoMemoryFor7M + ";3;0");
}

INSTANTIATE_TEST_SUITE_P(
    Limits, BuildUnderLimit,
    testing::Values(LimitCase{"address_space", ProcessLimit::AddressSpace, "VmSize:"},
                    LimitCase{"data", ProcessLimit::Data, "VmData:"}),
    [](const testing::TestParamInfo<LimitCase> &param) { return std::string(param.param.name); });

}  // namespace
