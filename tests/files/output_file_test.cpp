// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "files/file_cases.h"
#include "files/file_error.h"

namespace vz::files {
namespace {

using OutputFiles = test::TestFolder;

std::string what(const std::function<void()>& body) {
    try {
        body();
    } catch (const FileError& e) {
        return e.what();
    }
    return "";
}

// A regular file is replaced by a rename; a link's target is replaced, never
// the link by a file, and nothing is left beside them.
TEST_F(OutputFiles, WritingKeepsLinksInPlace) {
    std::ofstream(path("real.txt")) << "old";
    std::filesystem::create_symlink("real.txt", dir / "link");
    {
        OutputFile out;
        out.open(path("link"));
        EXPECT_EQ(out.temporary_name().rfind(".real.txt.vozizora-", 0), 0u) << out.temporary_name();
        std::fputs("written", out.get());
        out.finish();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_EQ(contents(path("real.txt")), "written");
    EXPECT_EQ(files().size(), 2u);
}

// The replaced file's rights always, and its owner and group where this
// process may give them (root).
TEST_F(OutputFiles, ReplacingKeepsTheRightsOwnerAndGroup) {
    const bool root = geteuid() == 0;
    struct Case {
        std::string name;
        mode_t mode, want_mode;
        bool other_owner;  // the file belongs to another user
    };
    const Case cases[] = {
        {"private.txt", 0600, 0600, false},
        {"group.txt", 0640, 0640, false},
        {"read-only.txt", 0444, 0444, false},
        {"setuid.txt", 04755, 0755, false},  // a privilege is never carried over
        {"theirs.txt", 0640, 0640, true},
    };
    for (const Case& c : cases) {
        if (c.other_owner && !root) {
            std::printf("skipped %s: needs root, to make another user's file\n", c.name.c_str());
            continue;
        }
        const std::string file = path(c.name);
        std::ofstream(file) << "old";
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        if (c.other_owner) {
            ASSERT_EQ(chown(file.c_str(), other_user, other_group), 0);
        }
        struct stat before {};
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        write_file(file, std::string_view("new"));
        struct stat after {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(contents(file), "new") << c.name;
        EXPECT_NE(after.st_ino, before.st_ino) << c.name << ": written in place, not replaced";
        EXPECT_EQ(after.st_mode & 07777, c.want_mode) << c.name;
        EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
        EXPECT_EQ(after.st_gid, before.st_gid) << c.name;
    }
}

// Any name the file system takes can be written: the temporary's name is
// cut to fit, at a character's start, never the user's.
TEST_F(OutputFiles, TheLongestNamesAreWritten) {
    std::string accented;
    for (int i = 0; i < 127; ++i) accented += "\xc3\xa9";  // 254 bytes of 'é'
    const std::string names[] = {std::string(255, 'n'), std::string(240, 'n'), accented};
    for (const std::string& name : names) {
        OutputFile out;
        out.open(path(name));
        const std::string& temporary = out.temporary_name();
        EXPECT_LE(temporary.size(), 255u);
        // The part of the name kept ends before a continuation byte.
        const std::size_t mark = temporary.rfind(".vozizora-");
        ASSERT_NE(mark, std::string::npos) << temporary;
        EXPECT_EQ(name.compare(0, mark - 1, temporary, 1, mark - 1), 0) << temporary;
        EXPECT_NE(static_cast<unsigned char>(name[mark - 1]) & 0xC0, 0x80u) << temporary;
        std::fputs("long", out.get());
        out.finish();
        EXPECT_EQ(contents(path(name)), "long") << name.size() << " bytes";
    }
    EXPECT_EQ(files().size(), std::size(names));
}

// A write that fails anywhere leaves nothing under the name asked for and
// no temporary beside it; an earlier file stays as it was.
TEST_F(OutputFiles, AFailedWriteLeavesNoTemporary) {
    struct Case {
        const char* failure;
        std::function<std::string()> run;  // the message, "" when none
        std::string cause;
    };
    const std::string file = path("out.txt");
    const Case cases[] = {
        {"the rename fails",
         [&] {
             OutputFile out;
             out.open(file);
             std::fputs("new", out.get());
             // Something that cannot be renamed over appears meanwhile.
             std::filesystem::create_directories(dir / "out.txt" / "inside");
             return what([&] { out.finish(); });
         },
         "cannot write " + file + ": "},
        {"the disk fills up before the end",
         [&] {
             const int result = in_child(
                 [&] {
                     OutputFile out;
                     out.open(file);
                     const std::vector<char> bytes(3000, 'x');
                     std::fwrite(bytes.data(), 1, bytes.size(), out.get());
                     const std::string error = what([&] { out.finish(); });
                     return error == "cannot write " + file + ": " + std::strerror(EFBIG) ? 0 : 1;
                 },
                 uid_t(-1), 1000);
             return result == 0 ? std::string("cannot write") : "child " + std::to_string(result);
         },
         "cannot write"},
        {"the writer gives up before finishing",
         [&] {
             OutputFile out;
             out.open(file);
             std::fputs("new", out.get());
             return std::string("-");
         },
         "-"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string error = c.run();
        EXPECT_NE(error.find(c.cause), std::string::npos) << c.failure << ": " << error;
        for (const std::string& name : files())
            EXPECT_NE(name.front(), '.') << c.failure << ": temporary left: " << name;
        EXPECT_FALSE(std::filesystem::is_regular_file(file)) << c.failure << ": a file was left";
    }
}

// A new file is made under the first free name and never replaces one, as
// the window's screenshots are.
TEST_F(OutputFiles, ANewFileTakesTheFirstFreeName) {
    const auto name_for = [](int copy) { return "shot-" + std::to_string(copy) + ".png"; };
    const std::vector<std::uint8_t> bytes = {'p', 'n', 'g'};
    struct Case {
        std::vector<std::string> taken;
        int tries;
        std::string want;   // the file made, "" for none
        std::string cause;  // the refusal's, when none
    };
    const Case cases[] = {
        {{}, 3, "shot-1.png", ""},
        {{"shot-1.png"}, 3, "shot-2.png", ""},
        {{"shot-1.png", "shot-3.png"}, 3, "shot-2.png", ""},
        {{"shot-1.png", "shot-2.png", "shot-3.png"}, 3, "", "shot-3.png: every name up to it"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        for (const std::string& name : c.taken) std::ofstream(path(name)) << "kept";
        std::string made;
        const std::string error =
            what([&] { made = write_new_file(dir, name_for, c.tries, bytes); });
        if (c.want.empty()) {
            EXPECT_NE(error.find(c.cause), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(made, path(c.want));
            EXPECT_EQ(contents(made), "png");
        }
        for (const std::string& name : c.taken) EXPECT_EQ(contents(path(name)), "kept") << name;
        EXPECT_EQ(files().size(), c.taken.size() + (c.want.empty() ? 0 : 1)) << "a temporary left";
    }
    EXPECT_NE(what([&] {
                  write_new_file(path("missing"), name_for, 3, bytes);
              }).find("cannot write into " + path("missing") + ": No such file"),
              std::string::npos);
}

}  // namespace
}  // namespace vz::files
