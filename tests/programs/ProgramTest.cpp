#include <cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"

namespace kavelo::test {
namespace {

namespace fs = std::filesystem;

// Each program runs in a folder of its own with a fresh home, so the demo
// amplifier starts from factory settings and nothing of the user's is touched.
class Programs : public ::testing::Test {
protected:
    ProgramRun Run(const char* program, const std::vector<std::string>& args,
                   std::map<std::string, std::string> extra = {}) {
        std::map<std::string, std::string> env = {
            {"HOME", home.path().string()},
            {"XDG_DATA_HOME", (home.path() / "data").string()},
            {"XDG_CONFIG_HOME", (home.path() / "config").string()},
            {"PATH", "/usr/bin:/bin"},
        };
        for (auto& [name, value] : extra) env[name] = value;
        return RunProgram(program, args, folder.path(), env);
    }
    void MarkForLogging() { std::ofstream(folder.path() / "savelog.ini") << ""; }
    std::string SavedLog() const { return ReadWholeFile(folder.path() / "save.log"); }
    std::string CliLog() const { return ReadWholeFile(folder.path() / "kavelo-cli.log"); }

    TempDir home;
    TempDir folder;
};

bool IsJsonObject(const std::string& text) {
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(text.c_str()), cJSON_Delete);
    return root && cJSON_IsObject(root.get());
}

// A log line as the log writes it: a time stamp first.
const std::regex kLogLine(R"((^|\n)\[\d\d:\d\d:\d\d\.\d\d\d\] )");

TEST_F(Programs, CliStandardOutputCarriesOnlyTheResultWhileLogging) {
    MarkForLogging();
    struct Row {
        std::vector<std::string> args;
        bool json;         // the result is a profile
        bool logOnStderr;  // --log
    };
    const Row rows[] = {
        {{"--demo", "dump"}, true, false},
        {{"--demo", "--log", "dump"}, true, true},
        {{"--demo", "info"}, false, false},
        {{"--log", "--demo", "info"}, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args.back() + (r.logOnStderr ? " --log" : ""));
        const ProgramRun run = Run(KAVELO_CLI, r.args);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_FALSE(std::regex_search(run.out, kLogLine)) << run.out.substr(0, 400);
        if (r.json)
            EXPECT_TRUE(IsJsonObject(run.out)) << run.out.substr(0, 400);
        else
            EXPECT_NE(run.out.find("TRQ5.40AMP"), std::string::npos) << run.out;
        EXPECT_EQ(std::regex_search(run.err, kLogLine), r.logOnStderr) << run.err.substr(0, 400);
        // The log file gets every line either way.
        EXPECT_NE(CliLog().find("MODEL_NAME: TRQ5.40AMP"), std::string::npos);
    }
}

TEST_F(Programs, WithoutTheMarkerNothingIsLogged) {
    const ProgramRun run = Run(KAVELO_CLI, {"--demo", "--log", "dump"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(IsJsonObject(run.out));
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(fs::exists(folder.path() / "save.log"));
}

// --version and --help as GNU programs give them: on standard output, status 0.
TEST_F(Programs, VersionAndHelpFollowTheGnuConventions) {
    struct Row {
        const char* program;
        const char* option;
        const char* start;
    };
    const Row rows[] = {
        {KAVELO_CLI, "--version", "kavelo-cli (Kavelo DSP) 6.7.55\n"},
        {KAVELO_DSP, "--version", "kavelo-dsp (Kavelo DSP) 6.7.55\n"},
        {KAVELO_CLI, "--help", "Usage: kavelo-cli [OPTION]... COMMAND [ARG]...\n"},
        {KAVELO_DSP, "--help", "Usage: kavelo-dsp [OPTION]...\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.program) + " " + r.option);
        // No display is needed for either.
        const ProgramRun run = Run(r.program, {r.option});
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out.rfind(r.start, 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
    const ProgramRun wrong = Run(KAVELO_DSP, {"--frobnicate"});
    EXPECT_EQ(wrong.code, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err,
              "kavelo-dsp: unrecognized option '--frobnicate'\n"
              "Try 'kavelo-dsp --help' for more information.\n");
}

// A man page's text with troff's escaped minus as a plain one.
std::string ManPage(const char* name) {
    std::string text = ReadWholeFile(fs::path(KAVELO_PACKAGING_DIR) / "man" / name);
    for (std::size_t at = 0; (at = text.find("\\-", at)) != std::string::npos;)
        text.replace(at, 2, "-");
    return text;
}

// The headings of a page's tagged paragraphs (the line after each .TP) as
// plain words: font macros, font changes and quotes removed.
std::vector<std::string> EntryHeadings(const std::string& page) {
    static const std::regex markup(R"(^\.B[IR]? |\\f[BIRP]|")");
    std::vector<std::string> headings;
    std::size_t at = 0;
    while ((at = page.find("\n.TP\n", at)) != std::string::npos) {
        at += 5;
        const std::string line = page.substr(at, page.find('\n', at) - at);
        headings.push_back(std::regex_replace(line, markup, ""));
    }
    return headings;
}

// Every option and command --help lists has its entry in the man page, and
// the page is of this version: an undocumented new option or command fails.
TEST_F(Programs, ManPagesAreInStepWithHelp) {
    struct Row {
        const char* program;
        const char* page;
    };
    const Row rows[] = {{KAVELO_DSP, "kavelo-dsp.1"}, {KAVELO_CLI, "kavelo-cli.1"}};
    const std::regex option(R"(--[a-z][a-z-]*)");
    // A command of kavelo-cli's help: indented by two, its words up to the first
    // argument (upper case), option or file name.
    const std::regex command(R"(\n  ([a-z]+(?: [a-z]+)?)(?= [A-Z\[-]| *\n| {2,}))");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.page);
        const std::string help = Run(r.program, {"--help"}).out;
        const std::string page = ManPage(r.page);
        ASSERT_FALSE(help.empty());
        const std::vector<std::string> headings = EntryHeadings(page);
        ASSERT_FALSE(headings.empty());
        const auto documented = [&](const std::string& words) {
            // Whole words of a heading ("-h, --help" names both).
            for (std::string h : headings) {
                std::replace(h.begin(), h.end(), ',', ' ');
                h = std::regex_replace(" " + h + " ", std::regex(" +"), " ");
                if (h.find(" " + words + " ") != std::string::npos) return true;
            }
            return false;
        };
        const std::string options = help.substr(0, help.find("commands:"));
        for (auto it = std::sregex_iterator(options.begin(), options.end(), option);
             it != std::sregex_iterator(); ++it) {
            // Options named in running text (--demo in a note) need an entry too.
            EXPECT_TRUE(documented(it->str())) << it->str();
        }
        const std::size_t list = help.find("commands:");
        if (list != std::string::npos) {
            const std::string commands = help.substr(list, help.find("exit codes") - list);
            int found = 0;
            for (auto it = std::sregex_iterator(commands.begin(), commands.end(), command);
                 it != std::sregex_iterator(); ++it, ++found)
                EXPECT_TRUE(documented((*it)[1])) << (*it)[1];
            EXPECT_GE(found, 11);  // the help's own command list was read
        }
        // "kavelo-cli (Kavelo DSP) 6.7.55" is the page of "Kavelo DSP 6.7.55".
        const std::string version = Run(r.program, {"--version"}).out;
        const std::size_t from = version.find(") ") + 2;
        const std::string number = version.substr(from, version.find('\n') - from);
        EXPECT_NE(page.find("\"Kavelo DSP " + number + "\""), std::string::npos) << number;
    }
}

// The application in this folder logs into save.log: the tool never truncates
// it, and keeps its own lines, tagged with its process, in a file it appends to.
TEST_F(Programs, CliKeepsItsOwnLogAndLeavesTheApplicationsAlone) {
    MarkForLogging();
    const std::string applicationLog = "[10:00:00.000] MODEL_NAME: TRQ5.40AMP\nkept line\n";
    std::ofstream(folder.path() / "save.log", std::ios::binary) << applicationLog;
    std::vector<std::string> pids;
    for (int run = 0; run < 2; ++run) {
        const ProgramRun r = Run(KAVELO_CLI, {"--demo", "info"});
        ASSERT_EQ(r.code, 0) << r.err;
    }
    EXPECT_EQ(SavedLog(), applicationLog);
    const std::string cli = CliLog();
    // Both runs' headers, each line tagged with its run's process.
    const std::regex header(
        R"(\[\d\d:\d\d:\d\d\.\d\d\d\] \[kavelo-cli (\d+)\] MODEL_NAME: TRQ5.40AMP)");
    for (auto it = std::sregex_iterator(cli.begin(), cli.end(), header);
         it != std::sregex_iterator(); ++it) {
        pids.push_back((*it)[1].str());
    }
    ASSERT_EQ(pids.size(), 2u) << cli.substr(0, 600);
    EXPECT_NE(pids[0], pids[1]);
}

// One amplifier, one owner: while the application runs, kavelo-cli works
// through it, and what the tool did is still there after the application
// has closed (it used to write its own copy of the demo amplifier over it).
TEST_F(Programs, CliWorksThroughTheRunningApplication) {
    const fs::path runtime = home.path() / "run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    std::map<std::string, std::string> env = {
        {"HOME", home.path().string()},
        {"XDG_DATA_HOME", (home.path() / "data").string()},
        {"XDG_CONFIG_HOME", (home.path() / "config").string()},
        {"XDG_RUNTIME_DIR", runtime.string()},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"PATH", "/usr/bin:/bin"},
    };
    const auto cli = [&](const std::vector<std::string>& args) {
        return RunProgram(KAVELO_CLI, args, folder.path(), env);
    };
    BackgroundProgram app(KAVELO_DSP, {"--demo"}, folder.path(), env);
    ASSERT_TRUE(app.Started());
    const fs::path socket = runtime / "kavelo-TRQ5.40AMP-demo.socket";
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket) || !app.Running(); }, 60000));
    ASSERT_TRUE(app.Running()) << app.Err();
    // Connected once the application answers (it reads the amplifier first).
    ProgramRun info;
    ASSERT_TRUE(WaitUntil(
        [&] {
            info = cli({"--demo", "info"});
            return info.code == 0;
        },
        60000))
        << info.err;

    const ProgramRun saved = cli({"--demo", "scene", "save", "6", "--name", "FromCLI"});
    EXPECT_EQ(saved.code, 0) << saved.err;
    EXPECT_EQ(saved.out, "saved the live settings as scene 6\n");
    info = cli({"--demo", "info"});
    EXPECT_NE(info.out.find("scene 6: stored, \"FromCLI\""), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("current scene: 6"), std::string::npos) << info.out;

    const ProgramRun volume = cli({"--demo", "volume", "12"});
    EXPECT_EQ(volume.code, 0) << volume.err;
    // The reading commands read the application's live settings.
    const ProgramRun dump = cli({"--demo", "dump"});
    EXPECT_EQ(dump.code, 0) << dump.err;
    EXPECT_TRUE(IsJsonObject(dump.out)) << dump.out.substr(0, 200);

    // What it does not take is refused with what to use instead; nothing opens
    // the amplifier a second time.
    std::ofstream(folder.path() / "x.spf") << dump.out;
    struct Refusal {
        std::vector<std::string> args;
        const char* instead;
    };
    const Refusal refusals[] = {
        {{"--demo", "apply", "x.spf"}, "Open Preset File"},
        {{"--demo", "mem", "read", "0x10"}, "DSP Memory"},
        {{"--demo", "dump", "--whole", "-o", "w.wpf"}, "Save Whole Configuration"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.args[1]);
        const ProgramRun run = cli(r.args);
        EXPECT_EQ(run.code, 2) << run.err;
        EXPECT_NE(run.err.find("owns the amplifier"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(r.instead), std::string::npos) << run.err;
    }
    EXPECT_FALSE(fs::exists(folder.path() / "w.wpf"));

    // Closed as by its close button: its state file keeps what the tool did.
    EXPECT_EQ(app.Stop(SIGTERM, 60000), 0) << app.Err();
    EXPECT_FALSE(fs::exists(socket));
    info = cli({"--demo", "info"});
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("scene 6: stored, \"FromCLI\""), std::string::npos) << info.out;
    const ProgramRun after = cli({"--demo", "dump"});
    ASSERT_EQ(after.code, 0) << after.err;
    EXPECT_EQ(after.out, dump.out);
}

// Without a display the application says so and ends; it does not abort.
TEST_F(Programs, ApplicationWithoutADisplayExplainsAndEnds) {
    struct Row {
        const char* name;
        std::map<std::string, std::string> env;
        const char* message;
    };
    const Row rows[] = {
        {"no display variable", {}, "kavelo-dsp: no display found"},
        {"unreachable X server", {{"DISPLAY", ":97531"}}, "kavelo-dsp: cannot open a window: "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const ProgramRun run = Run(KAVELO_DSP, {"--demo"}, r.env);
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace kavelo::test
