#include "files/output_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "files/file_error.h"
#include "files/output_file.h"
#include "support/test_folder.h"

namespace vz::files {
namespace {

std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using OutputTargets = test::TestFolder;

TEST_F(OutputTargets, NamesLeadWhereTheirKindSays) {
    std::FILE* existing = std::fopen(path("old.txt").c_str(), "w");
    std::fclose(existing);
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink("old.txt", dir / "link");
    std::filesystem::create_symlink("link", dir / "link-to-link");
    std::filesystem::create_symlink("sub/new.txt", dir / "dangling");
    std::filesystem::create_symlink("loop", dir / "loop");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);

    struct Case {
        std::string name;
        TargetKind kind;
        std::string path;  // "" when the target is a descriptor
        int descriptor;
    };
    const Case cases[] = {
        {path("new.txt"), TargetKind::regular, path("new.txt"), -1},
        {path("old.txt"), TargetKind::regular, path("old.txt"), -1},
        {path("sub/../old.txt"), TargetKind::regular, path("old.txt"), -1},
        {path("link"), TargetKind::regular, path("old.txt"), -1},  // the link is followed
        {path("link-to-link"), TargetKind::regular, path("old.txt"), -1},
        {path("dangling"), TargetKind::regular, path("sub/new.txt"),
         -1},  // created where it points
        {path("fifo"), TargetKind::stream, path("fifo"), -1},
        {"-", TargetKind::descriptor, "", 1},
        {"/dev/stdout", TargetKind::descriptor, "", 1},
        {"/dev/fd/" + std::to_string(pipe_ends[1]), TargetKind::descriptor, "", pipe_ends[1]},
        {"/proc/self/fd/" + std::to_string(pipe_ends[1]), TargetKind::descriptor, "", pipe_ends[1]},
    };
    for (const Case& c : cases) {
        OutputTarget target;
        ASSERT_NO_THROW(target = resolve_output(c.name)) << c.name;
        EXPECT_EQ(target.kind, c.kind) << c.name;
        if (!c.path.empty()) {
            EXPECT_EQ(target.path, std::filesystem::weakly_canonical(c.path).string()) << c.name;
        }
        EXPECT_EQ(target.descriptor, c.descriptor) << c.name;
        EXPECT_EQ(target.name, c.name);
    }
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

TEST_F(OutputTargets, NamesThatLeadNowhereWritableAreRefusedWithTheCause) {
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink("loop", dir / "loop");
    std::filesystem::create_symlink("sub", dir / "folder-link");
    struct Case {
        std::string name;
        std::string cause;
    };
    const Case cases[] = {
        {"", "no file name"},
        {path("sub"), "Is a directory"},
        {path("sub/"), "Is a directory"},
        {path("new/"), "Is a directory"},
        {path("folder-link"), "Is a directory"},
        {path("."), "Is a directory"},
        {path("missing/file"), "No such file or directory"},
        {path("loop"), "Too many levels of symbolic links"},
        {"/dev/fd/987", "Bad file descriptor"},
    };
    for (const Case& c : cases) {
        std::string error;
        try {
            resolve_output(c.name);
        } catch (const FileError& e) {
            error = e.what();
        }
        EXPECT_NE(error.find(c.cause), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(error.find(c.name.empty() ? "''" : c.name), std::string("cannot write ").size())
            << error;
    }
}

TEST_F(OutputTargets, TwoOutputsClashOnlyWhereTheyWouldReplaceOrMixData) {
    std::FILE* file = std::fopen(path("a.txt").c_str(), "w");
    std::fclose(file);
    std::filesystem::create_symlink("a.txt", dir / "link");
    std::filesystem::create_hard_link(dir / "a.txt", dir / "hard");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    const auto at = [](const std::string& name) { return resolve_output(name); };
    struct Case {
        std::string a, b;
        bool clash;
    };
    const Case cases[] = {
        {path("a.txt"), path("a.txt"), true},
        {path("a.txt"), path("link"), true},
        {path("a.txt"), path("hard"), true},
        {path("new.txt"), path("./new.txt"), true},  // neither exists yet
        {path("fifo"), path("fifo"), true},
        {"-", "/dev/stdout", true},
        {"-", "-", true},
        {path("a.txt"), path("b.txt"), false},
        {path("a.txt"), path("fifo"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(same_destination(at(c.a), at(c.b)), c.clash) << c.a << " / " << c.b;
}

// A regular file is replaced by a rename; a FIFO or a link's target is never
// replaced by a file, and nothing is left beside them.
TEST_F(OutputTargets, WritingKeepsLinksAndNodesInPlace) {
    std::FILE* file = std::fopen(path("real.txt").c_str(), "w");
    std::fclose(file);
    chmod(path("real.txt").c_str(), 0640);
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
    struct stat info {};
    stat(path("real.txt").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);  // the rights of the file it replaced
    EXPECT_EQ(files().size(), 2u);
}

}  // namespace
}  // namespace vz::files
