// `kurvex FILE` with a name that is no UTF-8: the program takes the name as the system gave it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// What the program's start report prints for the given argument, run through the shell so that the
// bytes reach it unchanged.
std::string StartReport(const std::string &argument) {
    const std::string command =
        "QT_QPA_PLATFORM=offscreen '" KURVEX "' --start-report '" + argument + "' 2>/dev/null";
    FILE *output = ::popen(command.c_str(), "r");
    if (!output)
        return {};
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, output)) > 0;)
        text.append(buffer, got);
    ::pclose(output);
    return text;
}

TEST(CommandLine, FileNameKeepsItsBytes) {
    for (const std::string name : {"in\xFE.grf", "bad\xFF\xFE.txt", "график.grf"}) {
        const std::string report = StartReport(name);
        EXPECT_EQ(report.substr(0, report.find('\n')), "file: " + name);
    }
}

}  // namespace
