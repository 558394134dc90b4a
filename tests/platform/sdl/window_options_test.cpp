// SPDX-License-Identifier: GPL-3.0-or-later
// The window program's command line and settings file, without a window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "command_line.h"
#include "settings_file.h"

namespace vz::window {
namespace {

// Starts from the default settings, so a case names just what differs from them. `change` is a
// plain function pointer: the lambdas passed must capture nothing.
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
        std::uint32_t start = 1;
    };
    // An empty {} means the defaults, so the rows with `sharp` and `default` also pin down what
    // those are. --start takes a bare whole number as a frame; a decimal point, a colon or a
    // trailing s makes it a time, which gives the frame on screen then: 62.5 s times 70.0863 is
    // 4380.4 frames gone by, so frame 4381, and 62 s is 4345.4, so frame 4346. An option given
    // twice takes its last value.
    const Case cases[] = {
        {{}, {}},
        {{"--fullscreen"}, with([](WindowSettings& s) { s.fullscreen = true; })},
        {{"--window", "1600x1200"}, with([](WindowSettings& s) {
             s.window = Size{1600, 1200};
         })},
        {{"--window=640X400"}, with([](WindowSettings& s) {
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
        {{"--audio-device", "USB Audio", "--audio-device", "default"}, {}},
        {{"--volume", "20", "--mute", "--save-settings"},
         with([](WindowSettings& s) { s.volume = 20, s.muted = true; }),
         true},
        {{"--start", "4381"}, {}, false, 4381},
        {{"--start=1"}, {}, false, 1},
        {{"--start", "5580"}, {}, false, 5580},
        {{"--start", "62.5"}, {}, false, 4381},
        {{"--start", "1:02.50"}, {}, false, 4381},
        {{"--start", "62s"}, {}, false, 4346},
        {{"--start", "0s"}, {}, false, 1},
        {{"--start", "100", "--start", "200"}, {}, false, 200},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse_command_line(c.args, {});
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(line.action, CommandLine::Action::play) << line.text;
        EXPECT_TRUE(line.settings == c.settings);
        EXPECT_EQ(line.save_settings, c.save);
        EXPECT_EQ(line.start, c.start);
    }
}

// The saved settings are the starting point and each option given replaces one of them. This is
// what the --no- forms are for: they turn off a saved fullscreen or mute from the command line.
TEST(WindowOptions, TheCommandLineOverridesTheSavedSettings) {
    WindowSettings saved;
    saved.fullscreen = true;
    saved.muted = true;
    saved.volume = 30;
    saved.scaling = Scaling::nearest;
    saved.audio_device = "USB Audio";
    const CommandLine line = parse_command_line(
        {"--no-fullscreen", "--no-mute", "--volume", "70", "--audio-device", "default"}, saved);
    ASSERT_EQ(line.action, CommandLine::Action::play) << line.text;
    EXPECT_FALSE(line.settings.fullscreen);
    EXPECT_FALSE(line.settings.muted);
    EXPECT_EQ(line.settings.volume, 70);
    EXPECT_EQ(line.settings.scaling, Scaling::nearest) << "not given: as saved";
    EXPECT_EQ(line.settings.audio_device, std::nullopt) << "'default': the system's again";
}

TEST(WindowOptions, MistakesAreNamedBeforeAnythingRuns) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // `says` is a part of the message, so the wording around it is free to change. Stray words are
    // gathered from between the options into one message, in their order. 1:20 is 80 s, or 5606.9
    // frames gone by, which asks for frame 5607 of 5580. A bare 0 is refused since frames count
    // from 1, though the time 0s is frame 1.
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
        {{"--start", "0"}, "--start: '0' is before the first frame"},
        {{"--start", "5581"}, "--start: '5581' is past the end"},
        {{"--start", "1:20"}, "--start: '1:20' is past the end"},
        {{"--start", "soon"}, "--start: 'soon'"},
        {{"--start", "-5"}, "--start"},
        {{"--start"}, "--start"},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse_command_line(c.args, {});
        EXPECT_EQ(line.action, CommandLine::Action::error) << c.args[0];
        EXPECT_NE(line.text.find(c.says), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find('\n'), std::string::npos) << "one line: " << line.text;
    }
}

TEST(WindowOptions, HelpAndVersion) {
    const CommandLine help = parse_command_line({"--help"}, {});
    EXPECT_EQ(help.action, CommandLine::Action::help);
    for (const char* option :
         {"--fullscreen", "--window", "--scaling", "--volume", "--mute", "--audio-device",
          "--save-settings", "--version", "F12", "Pause", "Space", "F1"})
        EXPECT_NE(help.text.find(option), std::string::npos) << option;
    EXPECT_EQ(help.text.find('{'), std::string::npos) << "no CLI11 braces: " << help.text;
    EXPECT_EQ(parse_command_line({"-h"}, {}).action, CommandLine::Action::help);
    const CommandLine version = parse_command_line({"--version"}, {});
    EXPECT_EQ(version.action, CommandLine::Action::version);
    // rfind with position 0 matches at the very start or not at all, so this checks the prefix.
    EXPECT_EQ(version.text.rfind("vozizora ", 0), 0u) << version.text;
    EXPECT_EQ(version.text.back(), '\n');
}

TEST(SettingsFile, ReadsWhatItWritesAndSkipsBadLinesWithAWarning) {
    WindowSettings chosen;
    chosen.fullscreen = true;
    chosen.window = Size{1280, 1000};
    chosen.scaling = Scaling::integer;
    chosen.volume = 45;
    chosen.muted = true;
    // The comma and the # inside the name must survive the round trip: a # opens a comment only
    // when nothing but blanks stands before it on the line.
    chosen.audio_device = "HDA Intel PCH, ALC3246 Analog #1";
    const LoadedSettings read = parse_settings(format_settings(chosen));
    // The streamed warnings[0] is evaluated only when the check fails, and then the list has an
    // entry.
    EXPECT_TRUE(read.warnings.empty()) << read.warnings[0];
    EXPECT_TRUE(read.settings == chosen);
    EXPECT_EQ(format_settings({}).find('='), std::string::npos) << "defaults are not written";

    struct Case {
        const char* text;
        WindowSettings settings;  // what the good lines set
        std::vector<std::string> warnings;
    };
    // A bad line costs itself and one warning; the good lines around it still count. A carriage
    // return at the line's end, missing spaces around = and blanks before a # are accepted, and a
    // repeated key takes its last value. Warnings number the lines from 1. The one for a control
    // character names the line without repeating its text, so the escape sequence does not come
    // out with the warning.
    const Case cases[] = {
        {"", {}, {}},
        {"# only a comment\n\n   \n", {}, {}},
        {"volume=10\r\n  # quiet\n", with([](WindowSettings& s) { s.volume = 10; }), {}},
        {"audio-device = Card #2\n",
         with([](WindowSettings& s) { s.audio_device = "Card #2"; }),
         {}},
        {"audio-device = Card\naudio-device = default\n", {}, {}},
        {"volume = 10\nscaling = wide\nmute = yes\n",
         with([](WindowSettings& s) { s.volume = 10, s.muted = true; }),
         {"line 2: --scaling: 'wide' is not sharp, integer or nearest; skipped"}},
        {"loud = yes\nfullscreen\nmute = perhaps\nvolume = 500\n",
         {},
         {"line 1: 'loud' is not a setting; skipped",
          "line 2: 'fullscreen' is not key = value; skipped",
          "line 3: mute: 'perhaps' is neither true nor false; skipped",
          "line 4: --volume: '500' is not a whole number from 0 to 100; skipped"}},
        {"scaling = \x1b[31mwide\nvolume = 5\n",
         with([](WindowSettings& s) { s.volume = 5; }),
         {"line 1: a control character in the line; skipped"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const LoadedSettings loaded = parse_settings(c.text);
        EXPECT_TRUE(loaded.settings == c.settings);
        EXPECT_EQ(loaded.warnings, c.warnings);
    }
}

// Gives each test an empty folder of its own and removes it afterwards. The process id in the name
// keeps test processes that run at the same time apart.
class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::path(::testing::TempDir()) /
                ("vozizora_settings_" + std::to_string(getpid()));
        // A run that was killed leaves its folder behind, and a later process can get the same id;
        // old files would upset the tests that count what is in the folder.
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
    // XDG_CONFIG_HOME counts only as an absolute path: a relative or empty value is treated as
    // unset, and the path is built from HOME. With neither variable there is no path at all.
    const Case cases[] = {
        {"/x/config", "/home/u", "/x/config/vozizora/vozizora.conf"},
        {nullptr, "/home/u", "/home/u/.config/vozizora/vozizora.conf"},
        {"relative/config", "/home/u", "/home/u/.config/vozizora/vozizora.conf"},
        {"", "/home/u", "/home/u/.config/vozizora/vozizora.conf"},
        {nullptr, nullptr, std::nullopt},
    };
    const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
    const char* old_home = std::getenv("HOME");
    // The values are copied before the loop, since setenv and unsetenv may invalidate the memory
    // getenv returned. Below, old_xdg and old_home are only compared with null, which tells a
    // variable that was unset from one that was empty.
    const std::string keep_xdg = old_xdg ? old_xdg : "", keep_home = old_home ? old_home : "";
    for (const Case& c : cases) {
        c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(settings_path(), c.path) << (c.xdg ? c.xdg : "(unset)");
    }
    old_xdg ? setenv("XDG_CONFIG_HOME", keep_xdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    old_home ? setenv("HOME", keep_home.c_str(), 1) : unsetenv("HOME");

    // The folders config/vozizora do not exist yet: loading takes that for no file, and
    // save_settings has to create them.
    const std::string path = (root_ / "config/vozizora/vozizora.conf").string();
    const LoadedSettings none = load_settings(path);
    EXPECT_TRUE(none.warnings.empty()) << "no file yet: the defaults, silently";
    EXPECT_TRUE(none.settings == WindowSettings{});

    WindowSettings chosen;
    chosen.volume = 35;
    chosen.scaling = Scaling::nearest;
    std::string error;
    ASSERT_TRUE(save_settings(path, chosen, error)) << error;
    const LoadedSettings loaded = load_settings(path);
    EXPECT_TRUE(loaded.warnings.empty());
    EXPECT_TRUE(loaded.settings == chosen);
    int files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(root_ / "config/vozizora"))
        ++files;
    EXPECT_EQ(files, 1) << "no temporary file left beside it";
}

TEST_F(SettingsFolder, OnlyASmallRegularFileIsRead) {
    const std::string fifo = (root_ / "fifo").string();
    // Opening a FIFO for reading normally blocks until a writer opens it. There is none here, so a
    // loader that simply opened the path would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = (root_ / "big").string();
    // The text around the x's takes this over the cap. The file is refused as a whole, so its
    // volume line has no effect and the volume stays at the default of 100.
    std::ofstream(big) << "# " << std::string(max_settings_bytes, 'x') << "\nvolume = 5\n";
    const std::string just_fits = (root_ / "fits").string();
    // The volume line with its line end and the # are 12 bytes, the last line end is 1, so a run
    // of x's 13 shorter than the cap fills the file to exactly 65536 bytes.
    std::ofstream(just_fits) << "volume = 5\n#" << std::string(max_settings_bytes - 13, 'x')
                             << "\n";
    const std::string link = (root_ / "link").string();
    ASSERT_EQ(symlink(just_fits.c_str(), link.c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
        int volume;
        const char* warning;  // nullptr: none
    };
    const Case cases[] = {
        {"a FIFO never holds the start", fifo, 100, "not a regular file; the defaults are used"},
        {"a folder is not read as empty", root_.string(), 100,
         "not a regular file; the defaults are used"},
        {"larger than the cap", big, 100, "larger than 64 KiB; the defaults are used"},
        {"exactly the cap", just_fits, 5, nullptr},
        {"a link to a settings file", link, 5, nullptr},
    };
    // Guards the 13 above: were the file a byte short, the row for the exact cap would prove
    // nothing about the limit.
    ASSERT_EQ(std::filesystem::file_size(just_fits), max_settings_bytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedSettings loaded = load_settings(c.path);
        EXPECT_EQ(loaded.settings.volume, c.volume);
        if (c.warning == nullptr) {
            EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings[0];
        } else {
            EXPECT_EQ(loaded.warnings, std::vector<std::string>{c.warning});
        }
    }
}

TEST_F(SettingsFolder, SavingKeepsTheFilesRightsAndFollowsALinkToItsTarget) {
    const std::string path = (root_ / "vozizora.conf").string();
    const std::string target = (root_ / "dotfiles-vozizora.conf").string();
    WindowSettings chosen;
    chosen.volume = 25;
    const std::string text = format_settings(chosen);
    struct Case {
        const char* name;
        void (*make)(const std::string& path, const std::string& target);
        std::string written;  // the file that holds the settings afterwards
        mode_t mode;
    };
    // The modes are set with chmod rather than left to the file's creation, where the umask would
    // have a say, so the modes compared afterwards are known.
    const Case cases[] = {
        {"a private file stays private",
         [](const std::string& p, const std::string&) {
             std::ofstream(p) << "volume = 1\n";
             chmod(p.c_str(), 0600);
         },
         path, 0600},
        {"a link stays a link, its target written",
         [](const std::string& p, const std::string& t) {
             std::ofstream(t) << "volume = 1\n";
             chmod(t.c_str(), 0640);
             ASSERT_EQ(symlink(t.c_str(), p.c_str()), 0);
         },
         target, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove on a symbolic link takes away the link and not its target, so both are removed; a
        // name that does not exist is no error. Each case then starts from an empty folder, which
        // the file count below relies on.
        std::filesystem::remove(path);
        std::filesystem::remove(target);
        c.make(path, target);
        std::string error;
        ASSERT_TRUE(save_settings(path, chosen, error)) << error;
        std::ifstream in(c.written);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
        struct stat info {};
        ASSERT_EQ(stat(c.written.c_str(), &info), 0);
        // stat follows links and st_mode also holds the file type; 0777 keeps just the permission
        // bits.
        EXPECT_EQ(info.st_mode & 0777, c.mode);
        // True just in the link case, where the text goes to another file than the path given: a
        // save that put a plain file in the link's place would fail here.
        EXPECT_EQ(std::filesystem::is_symlink(path), c.written != path);
        int files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root_))
            ++files;
        EXPECT_EQ(files, c.written == path ? 1 : 2) << "no temporary left beside it";
    }
}

TEST_F(SettingsFolder, ANameTheFileCouldNotHoldIsNotSaved) {
    const std::string path = (root_ / "vozizora.conf").string();
    // The first name would come back as two lines, the second of them setting the volume to 0. The
    // tab and the escape are control characters, which make the reader skip a line. A leading
    // space would be lost among the blanks after the =, and another name read back.
    for (const char* name : {"Card\nvolume = 0", "Card\t2", " Card", "Card\x1b[31m"}) {
        WindowSettings settings;
        settings.audio_device = name;
        std::string error;
        EXPECT_FALSE(save_settings(path, settings, error)) << name;
        EXPECT_NE(error.find("--audio-device"), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(path)) << name;
    }
}

TEST_F(SettingsFolder, AFolderThatCannotBeMadeIsReported) {
    // A regular file stands where a folder is needed, so making the folders fails whatever rights
    // the test runs with, root's included.
    const std::filesystem::path file = root_ / "a-file";
    std::ofstream(file) << "x";
    std::string error;
    EXPECT_FALSE(save_settings((file / "vozizora/vozizora.conf").string(), {}, error));
    EXPECT_NE(error.find("a-file"), std::string::npos) << error;
}

}  // namespace
}  // namespace vz::window
