// End-to-end: the command line as a program built on the framework reads it through ParamCount
// and ParamStr, run through the real process entry; --help with and without the program's own
// usage.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "processes.h"
#include "viewer.h"

namespace e2e {
namespace {

const std::string kProgramPath = KALVO_COMMAND_LINE;

// What the program writes for ParamStr(0) to ParamStr(Count): the count, then a line for each
// index from -1 to Count + 1, the bytes in hex; out of range gives "".
std::string Expected(const std::vector<std::string>& Argv) {
    const int count = static_cast<int>(Argv.size()) - 1;
    std::string out = std::to_string(count) + "\n";
    for (int i = -1; i <= count + 1; ++i) {
        out += std::to_string(i) + ":";
        if (i >= 0 && i <= count)
            for (unsigned char byte : Argv[static_cast<size_t>(i)]) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", byte);
                out += hex;
            }
        out += "\n";
    }
    return out;
}

TEST(CommandLineTest, ParamStrGivesEveryArgumentAsItsBytesAndEmptyOutOfRange) {
    const std::string folder = kProgramPath.substr(0, kProgramPath.rfind('/'));
    const std::string name = kProgramPath.substr(kProgramPath.rfind('/') + 1);
    const struct {
        const char* Name;
        std::vector<std::string> Argv;
    } cases[] = {
        {"none", {kProgramPath}},
        {"called by a relative name", {"./" + name, "plik.jpg"}},
        // Qt would take -platform for itself and fail on a platform that does not exist.
        {"Qt's own options", {kProgramPath, "-platform", "nonexistent", "-display", ":99"}},
        {"bytes that are not UTF-8", {kProgramPath, "\xff\xfe", "caf\xe9", "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87"}},
        {"empty and dashes", {kProgramPath, "", "--", "-", " two words "}},
    };
    for (const auto& c : cases) {
        // No display needed: the offscreen platform opens anywhere.
        Child program(c.Argv, {{"QT_QPA_PLATFORM", "offscreen"}}, folder, Streams::kCaptureStdout);
        EXPECT_EQ(program.Output(), Expected(c.Argv)) << c.Name;
        EXPECT_EQ(program.WaitExit(), 0) << c.Name;
    }
}

// --help needs no window system: the framework's usage line alone for a program without a text
// of its own (the demo), a line with room for arguments and then its text for one with it.
TEST(HelpTest, PrintsTheProgramsOwnUsageAfterTheFrameworksLineWhenItHasOne) {
    const struct {
        const char* Name;
        std::string Program;
        std::string Out;
    } rows[] = {
        {"without ProgramUsage", kProgram, "Usage: teapot [--help | --version]\n"},
        {"with ProgramUsage", kProgramPath,
         "Usage: command_line [OPTION | ARGUMENT]...\n"
         "  --help     print this help and end\n"
         "  --version  print the version and end\n"
         "Writes each ARGUMENT's bytes in hex, one a line.\nNo keys.\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Child program({row.Program, "first", "--help"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, "",
                      Streams::kCaptureStdout);
        EXPECT_EQ(program.Output(), row.Out);
        EXPECT_EQ(program.WaitExit(), 0);
    }
}

}  // namespace
}  // namespace e2e
