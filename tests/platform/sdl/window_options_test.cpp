// The window program's command line and settings file, without a window.
#include "options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vz::window {
namespace {

// Builds the expected settings from the defaults plus one change, so a table row states only what
// its options alter. Lambdas without captures convert to the plain function pointer taken here.
WindowSettings with(void (*change)(WindowSettings&)) {
    WindowSettings settings;
    change(settings);
    return settings;
}

TEST(WindowOptions, EachOptionSetsItsSetting) {
    struct Case {
        std::vector<std::string> args;
        WindowSettings settings;
        bool save = false;
    };
    // Rows with empty expected settings must end at the defaults: sharp is the default scaling,
    // and --no-fullscreen cancels an earlier --fullscreen. When an option is repeated the last
    // value wins, so --volume=5 followed by --volume 7 gives 7.
    const Case cases[] = {
        {{}, {}},
        {{"--fullscreen"}, with([](WindowSettings& s) { s.fullscreen = true; })},
        {{"--window", "1600x1200"}, with([](WindowSettings& s) {
             s.window = Size{1600, 1200};
         })},
        {{"--window=640X400"}, with([](WindowSettings& s) {
             // Covers two variations at once: the value joined with an equals sign, and a capital
             // X between width and height.
             s.window = Size{640, 400};
         })},
        {{"--scaling", "integer"}, with([](WindowSettings& s) { s.scaling = Scaling::integer; })},
        {{"--scaling=nearest"}, with([](WindowSettings& s) { s.scaling = Scaling::nearest; })},
        {{"--scaling", "sharp"}, {}},
        {{"--volume", "0"}, with([](WindowSettings& s) { s.volume = 0; })},
        {{"--volume=55"}, with([](WindowSettings& s) { s.volume = 55; })},
        {{"--volume=5", "--volume", "7"}, with([](WindowSettings& s) { s.volume = 7; })},
        {{"--fullscreen", "--no-fullscreen"}, {}},
        {{"--mute"}, with([](WindowSettings& s) { s.muted = true; })},
        {{"--audio-device", "USB Audio"},
         with([](WindowSettings& s) { s.audio_device = "USB Audio"; })},
        {{"--volume", "20", "--mute", "--save-settings"},
         with([](WindowSettings& s) { s.volume = 20, s.muted = true; }),
         true},
    };
    for (const Case& c : cases) {
        // Default settings are passed as the saved ones, so whatever differs in the result came
        // from the arguments.
        const CommandLine line = parse_command_line(c.args, {});
        // The row without arguments has no first element to show, so it needs a label of its own.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(line.action, CommandLine::Action::play) << line.text;
        EXPECT_TRUE(line.settings == c.settings);
        EXPECT_EQ(line.save_settings, c.save);
    }
}

TEST(WindowOptions, TheCommandLineOverridesTheSavedSettings) {
    WindowSettings saved;
    saved.fullscreen = true;
    saved.muted = true;
    saved.volume = 30;
    saved.scaling = Scaling::nearest;
    // The saved settings are the starting point and the arguments are applied over them. The --no-
    // forms are needed here, since leaving out --fullscreen would keep the saved true.
    const CommandLine line =
        parse_command_line({"--no-fullscreen", "--no-mute", "--volume", "70"}, saved);
    ASSERT_EQ(line.action, CommandLine::Action::play) << line.text;
    EXPECT_FALSE(line.settings.fullscreen);
    EXPECT_FALSE(line.settings.muted);
    EXPECT_EQ(line.settings.volume, 70);
    EXPECT_EQ(line.settings.scaling, Scaling::nearest) << "not given: as saved";
}

TEST(WindowOptions, MistakesAreNamedBeforeAnythingRuns) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Stray words are gathered from the whole line into one message, even with a valid option
    // between them: foo, bar and baz are all listed. In the --bogus row, 5 is not listed because
    // --volume takes it as its value. The upper limit for volume is pinned from both sides, as 101
    // fails here while 100 is not tried; a size needs exactly two numbers, neither of them zero.
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"extra"}, "not expected: extra"},
        {{"foo", "--mute", "bar", "baz"}, "not expected: foo bar baz"},
        {{"--bogus", "--volume", "5"}, "not expected: --bogus"},
        {{"--volume", "101"}, "--volume: '101'"},
        {{"--volume", "-1"}, "--volume"},
        {{"--volume", "5%"}, "--volume: '5%'"},
        {{"--volume"}, "--volume"},
        {{"--window", "960"}, "--window: '960'"},
        {{"--window", "0x720"}, "--window: '0x720'"},
        {{"--window", "99999x720"}, "--window"},
        {{"--window", "960x720x2"}, "--window"},
        {{"--scaling", "smooth"}, "--scaling: 'smooth'"},
        {{"--audio-device", ""}, "--audio-device"},
        {{"--fullscreen=maybe"}, "maybe"},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse_command_line(c.args, {});
        EXPECT_EQ(line.action, CommandLine::Action::error) << c.args[0];
        // Only a fragment is looked for, so the wording around it may change as long as the
        // offending option or value is still named.
        EXPECT_NE(line.text.find(c.says), std::string::npos) << line.text;
        EXPECT_NE(line.usage.find("Usage:"), std::string::npos);
    }
}

TEST(WindowOptions, HelpAndVersion) {
    const CommandLine help = parse_command_line({"--help"}, {});
    EXPECT_EQ(help.action, CommandLine::Action::help);
    // F12 and Pause are keys rather than options, but the help text has to mention them too.
    for (const char* option : {"--fullscreen", "--window", "--scaling", "--volume", "--mute",
                               "--audio-device", "--save-settings", "--version", "F12", "Pause"})
        EXPECT_NE(help.text.find(option), std::string::npos) << option;
    EXPECT_EQ(help.text.find('{'), std::string::npos) << "no CLI11 braces: " << help.text;
    EXPECT_EQ(parse_command_line({"-h"}, {}).action, CommandLine::Action::help);
    const CommandLine version = parse_command_line({"--version"}, {});
    EXPECT_EQ(version.action, CommandLine::Action::version);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(version.text.rfind("vozizora ", 0), 0u) << version.text;
    EXPECT_EQ(version.text.back(), '\n');
}

TEST(SettingsFile, ReadsWhatItWritesAndNamesTheBadLine) {
    WindowSettings chosen;
    chosen.fullscreen = true;
    chosen.window = Size{1280, 1000};
    chosen.scaling = Scaling::integer;
    chosen.volume = 45;
    chosen.muted = true;
    // The spaces, comma and # must all survive the round trip, so a # inside a value may not be
    // taken for the start of a comment.
    chosen.audio_device = "HDA Intel PCH, ALC3246 Analog #1";
    std::string error;
    const auto read = parse_settings(format_settings(chosen), error);
    // Stops the test here on failure, because the next line dereferences the optional.
    ASSERT_TRUE(read) << error;
    EXPECT_TRUE(*read == chosen);
    EXPECT_EQ(format_settings({}).find('='), std::string::npos) << "defaults are not written";

    struct Case {
        const char* text;
        const char* says;  // nullptr: accepted
    };
    const Case cases[] = {
        {"", nullptr},
        {"# only a comment\n\n   \n", nullptr},
        {"volume=10\r\n  # quiet\n", nullptr},
        {"audio-device = Card #2\n", nullptr},
        {"volume = 10\nscaling = wide\n", "line 2: --scaling: 'wide'"},
        {"loud = yes\n", "line 1: 'loud' is not a setting"},
        {"fullscreen\n", "line 1: 'fullscreen' is not key = value"},
        {"mute = perhaps\n", "line 1: mute: 'perhaps'"},
    };
    for (const Case& c : cases) {
        // A fresh string for each row keeps a message from an earlier row from satisfying the
        // check below.
        std::string problem;
        const auto settings = parse_settings(c.text, problem);
        if (c.says == nullptr) {
            EXPECT_TRUE(settings) << c.text << ": " << problem;
        } else {
            EXPECT_FALSE(settings) << c.text;
            EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        }
    }
}

// Gives each test an empty folder of its own and deletes it afterwards. The process id in the name
// keeps test programs running at the same time apart, and clearing the folder first removes
// leftovers from a run that ended early under the same id.
class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::path(::testing::TempDir()) /
                ("vozizora_settings_" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::filesystem::path root_;
};

TEST_F(SettingsFolder, SavedInTheXdgConfigFolderAndLoadedBack) {
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* home;
        std::optional<std::string> path;
    };
    const std::string root = root_.string();
    // An absolute XDG_CONFIG_HOME wins over HOME. A relative one is ignored and the path falls
    // back to .config under HOME; with neither variable set there is no path at all.
    const Case cases[] = {
        {"/x/config", "/home/u", "/x/config/vozizora/vozizora.conf"},
        {nullptr, "/home/u", "/home/u/.config/vozizora/vozizora.conf"},
        {"relative/config", "/home/u", "/home/u/.config/vozizora/vozizora.conf"},
        {"", "/home/u", "/home/u/.config/vozizora/vozizora.conf"},
        {nullptr, nullptr, std::nullopt},
    };
    const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
    const char* old_home = std::getenv("HOME");
    // The values are copied before the loop because setenv and unsetenv may invalidate what getenv
    // returned. Afterwards the old pointers serve only to tell a variable that was set from one
    // that was not.
    const std::string keep_xdg = old_xdg ? old_xdg : "", keep_home = old_home ? old_home : "";
    for (const Case& c : cases) {
        c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(settings_path(), c.path) << (c.xdg ? c.xdg : "(unset)");
    }
    // The checks in the loop do not stop the test on failure, so the environment is put back even
    // when a row fails.
    old_xdg ? setenv("XDG_CONFIG_HOME", keep_xdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    old_home ? setenv("HOME", keep_home.c_str(), 1) : unsetenv("HOME");

    const std::string path = (root_ / "config/vozizora/vozizora.conf").string();
    std::string error;
    // A missing file counts as success and yields the defaults; only a file that exists with bad
    // content makes loading fail, as the end of this test shows.
    const auto none = load_settings(path, error);
    ASSERT_TRUE(none) << "no file yet: the defaults; " << error;
    EXPECT_TRUE(*none == WindowSettings{});

    WindowSettings chosen;
    chosen.volume = 35;
    chosen.scaling = Scaling::nearest;
    // SetUp made only the root, so saving has to create both config and vozizora below it.
    ASSERT_TRUE(save_settings(path, chosen, error)) << error;
    const auto loaded = load_settings(path, error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_TRUE(*loaded == chosen);
    int files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(root_ / "config/vozizora"))
        ++files;
    EXPECT_EQ(files, 1) << "no temporary file left beside it";

    std::ofstream(path) << "volume = 500\n";
    EXPECT_FALSE(load_settings(path, error));
    EXPECT_NE(error.find(path + ": line 1"), std::string::npos) << error;
}

TEST_F(SettingsFolder, AFolderThatCannotBeMadeIsReported) {
    // A regular file stands where a folder is needed, so creating the path below it fails whatever
    // permissions the user running the test has.
    const std::filesystem::path file = root_ / "a-file";
    std::ofstream(file) << "x";
    std::string error;
    EXPECT_FALSE(save_settings((file / "vozizora/vozizora.conf").string(), {}, error));
    EXPECT_NE(error.find("a-file"), std::string::npos) << error;
}

}  // namespace
}  // namespace vz::window
