// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

namespace vz {
namespace {

// Runs pictures_folder() against real folders and an invented environment, handed in as a lookup
// function so that the process's own variables play no part. The folder tree is made anew for each
// test and removed after it.
struct PicturesFolder : ::testing::Test {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vz-pictures-folder-" + std::to_string(getpid()));
    void SetUp() override {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

// Where the window saves its pictures: the user's pictures folder, else the
// home folder, never the working folder.
TEST_F(PicturesFolder, ThePicturesFolderElseHome) {
    const std::string home = path("home"), pictures = path("home/Pictures");
    std::filesystem::create_directories(pictures);
    std::filesystem::create_directories(dir / "config");
    // The user-dirs file writes paths relative to $HOME, so the function has to put in the HOME it
    // looked up. The other entry checks that the right line is picked.
    std::ofstream(path("config/user-dirs.dirs")) << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                    "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
    std::filesystem::create_directories(dir / "config-missing");
    std::ofstream(path("config-missing/user-dirs.dirs")) << "XDG_PICTURES_DIR=\"$HOME/Gone\"\n";
    struct Case {
        std::map<std::string, std::string> environment;
        std::string want;
    };
    // A folder that is named but relative or absent falls back to home, whether the name came from
    // the variable or from the file.
    const Case cases[] = {
        {{{"HOME", home}, {"XDG_PICTURES_DIR", pictures}}, pictures},
        {{{"HOME", home}, {"XDG_CONFIG_HOME", path("config")}}, pictures},
        {{{"HOME", home}, {"XDG_CONFIG_HOME", path("config-missing")}}, home},
        {{{"HOME", home}, {"XDG_PICTURES_DIR", "Pictures"}}, home},  // relative: not a folder
        {{{"HOME", home}, {"XDG_PICTURES_DIR", path("none")}}, home},
        {{{"HOME", home}}, home},
    };
    for (const Case& c : cases) {
        // Like getenv, it returns null for an unset variable. The pointers lead into the row's own
        // map, which outlives the call.
        const std::string got = pictures_folder([&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(got, c.want) << c.environment.size() << " variables, want " << c.want;
    }
}

}  // namespace
}  // namespace vz
