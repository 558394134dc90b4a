// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/output_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "files/file_cases.h"
#include "files/file_error.h"
#include "files/output_file.h"

namespace vz::files {
namespace {

// The message resolve_output() throws for `name`, "" when it throws none.
std::string refusal(const std::string& name) {
    // An accepted name gives "", so an empty string from here means success. The target itself is
    // dropped, since the callers look at the message alone. An exception other than FileError
    // passes through and fails the test.
    try {
        resolve_output(name);
    } catch (const FileError& e) {
        return e.what();
    }
    return "";
}

using OutputTargets = test::TestFolder;

TEST_F(OutputTargets, NamesLeadWhereTheirKindSays) {
    std::FILE* existing = std::fopen(path("old.txt").c_str(), "w");
    std::fclose(existing);
    std::filesystem::create_directory(dir / "sub");
    // Link targets are relative, so they resolve from the folder holding the link, not from the
    // directory the tests run in.
    std::filesystem::create_symlink("old.txt", dir / "link");
    std::filesystem::create_symlink("link", dir / "link-to-link");
    std::filesystem::create_symlink("sub/new.txt", dir / "dangling");
    std::filesystem::create_symlink("loop", dir / "loop");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    // The pipe supplies an open, writable descriptor whose number is not known in advance, so the
    // /dev/fd and /proc/self/fd names below are built from pipe_ends[1] at run time.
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
        // A refusal stops the test here, because the checks below would otherwise compare a
        // default-made target.
        ASSERT_NO_THROW(target = resolve_output(c.name)) << c.name;
        EXPECT_EQ(target.kind, c.kind) << c.name;
        if (!c.path.empty()) {
            // The expected path goes through weakly_canonical as well, so links above the test
            // folder or a ".." cannot cause a false mismatch. The weak form is needed because
            // new.txt and sub/new.txt do not exist, and canonical() would throw for them.
            EXPECT_EQ(target.path, std::filesystem::weakly_canonical(c.path).string()) << c.name;
        }
        EXPECT_EQ(target.descriptor, c.descriptor) << c.name;
        // The name stays as it was typed even when the path is resolved: for "link", path ends in
        // old.txt while name still ends in link.
        EXPECT_EQ(target.name, c.name);
    }
    // Both ends stay open until the loop is over, since a name such as /dev/fd/N leads somewhere
    // only while N is open.
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

TEST_F(OutputTargets, NamesThatLeadNowhereWritableAreRefusedWithTheCause) {
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink("loop", dir / "loop");
    std::filesystem::create_symlink("sub", dir / "folder-link");
    // The running program's own file can be opened for reading without creating anything, which
    // gives a valid descriptor that still cannot be written to.
    const int read_only = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(read_only, 0);
    struct Case {
        std::string name;
        std::string cause;
    };
    // A trailing slash asks for a folder, so "new/" is refused as a directory although nothing of
    // that name exists. Descriptor 987 is assumed not to be open in the test process.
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
        {"/proc/self/fd/" + std::to_string(read_only), "open for reading only"},
    };
    for (const Case& c : cases) {
        const std::string error = refusal(c.name);
        EXPECT_NE(error.find(c.cause), std::string::npos) << c.name << ": " << error;
        // The name must start right after "cannot write ", at offset 13, so the message names the
        // file before giving the cause. An empty name is looked for as '' because searching for an
        // empty string would match at offset 0.
        EXPECT_EQ(error.find(c.name.empty() ? "''" : c.name), std::string("cannot write ").size())
            << error;
    }
    close(read_only);
}

// What this user may not replace is refused before anything is written, the
// same way for every kind of output: the checks run as an ordinary user.
TEST_F(OutputTargets, ATargetThisUserMayNotReplaceIsRefusedUpFront) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make another user's files";
    // Makes one folder or file with an exact owner and mode; the owner's number serves as the
    // group too. The chmod is needed because the umask cuts the mode at creation. A failed ASSERT
    // leaves just this lambda, not the test. Folders must be made before the files inside them.
    const auto make = [&](const std::string& name, mode_t mode, uid_t owner, bool folder) {
        const std::string at = path(name);
        if (folder)
            ASSERT_EQ(mkdir(at.c_str(), 0700), 0) << name;
        else
            std::ofstream(at) << "kept";
        ASSERT_EQ(chown(at.c_str(), owner, owner), 0) << name;
        ASSERT_EQ(chmod(at.c_str(), mode), 0) << name;
    };
    make("mine", 0755, other_user, true);
    make("mine/ok.txt", 0644, other_user, false);
    make("mine/read-only.txt", 0444, other_user, false);
    // In a sticky folder a file can be renamed over by its owner, the folder's owner or root. So
    // other_user may replace own.txt, but not roots.txt, even though mode 0666 lets anyone write
    // into it.
    make("shared", 01777, 0, true);
    make("shared/roots.txt", 0666, 0, false);
    make("shared/own.txt", 0644, other_user, false);
    // Here the folder decides: open.txt is writable by everyone, but other_user cannot add an
    // entry to a root-owned 0755 folder, so no temporary could be made there to rename over it.
    make("locked", 0755, 0, true);
    make("locked/open.txt", 0666, 0, false);
    struct Case {
        std::string name;
        std::string cause;  // "" when it may be written
    };
    const Case cases[] = {
        {"mine/ok.txt", ""},
        {"mine/new.txt", ""},
        {"mine/read-only.txt", "Permission denied"},
        {"shared/own.txt", ""},
        {"shared/new.txt", ""},
        {"shared/roots.txt", "belongs to another user"},
        {"locked/open.txt", "cannot create files in its folder"},
        {"locked/new.txt", "cannot create files in its folder"},
    };
    for (const Case& c : cases) {
        // The test itself runs as root, which passes permission checks, so each name is resolved
        // in a child running as other_user. The child answers 0 for the expected outcome and 1
        // otherwise, and prints the message it got, since a number cannot carry it back.
        const int result = in_child(
            [&] {
                const std::string error = refusal(path(c.name));
                // An empty cause demands no error at all; searching for "" would succeed in any
                // message and hide a wrong refusal.
                if (c.cause.empty() ? error.empty() : error.find(c.cause) != std::string::npos)
                    return 0;
                std::fprintf(stderr, "%s: got \"%s\"\n", c.name.c_str(), error.c_str());
                return 1;
            },
            other_user);
        EXPECT_EQ(result, 0) << c.name << ": want " << (c.cause.empty() ? "no error" : c.cause);
    }
}

// Links are followed by the kernel, on its terms: in a shared sticky folder
// (the system's temporary folder), another user's link is not followed, not
// even by root. A link to nothing yet is held to the same rule.
TEST_F(OutputTargets, AnotherUsersLinkInASharedFolderIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make another user's link";
    std::ofstream(path("victim.txt")) << "kept";
    const std::string shared = path("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    // The umask may have cut the mode given to mkdir, and the sticky bit is what brings the link
    // rule into force, so both are set explicitly.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    struct Case {
        std::string link, to;
        bool kernel;  // refused by the kernel's own rule, when it is on
    };
    const Case cases[] = {
        {"shared/existing", path("victim.txt"), true},
        {"shared/dangling", path("created.txt"), false},
    };
    std::ifstream setting("/proc/sys/fs/protected_symlinks");
    // If the setting cannot be read, protect stays 0 and the case that relies on the kernel is
    // skipped rather than failed.
    int protect = 0;
    setting >> protect;
    for (const Case& c : cases) {
        std::filesystem::create_symlink(c.to, dir / c.link);
        // lchown changes the link itself; chown would follow it to victim.txt, or fail on the
        // dangling one. Afterwards the link's owner is neither root, who follows it, nor the owner
        // of the folder, so the kernel's exceptions do not apply.
        ASSERT_EQ(lchown(path(c.link).c_str(), other_user, other_group), 0);
        // The dangling case runs even with the setting off, because its refusal must not depend on
        // the kernel's rule.
        if (c.kernel && protect == 0) {
            std::printf("skipped %s: fs.protected_symlinks is off on this machine\n",
                        c.link.c_str());
            continue;
        }
        EXPECT_NE(refusal(path(c.link)).find("Permission denied"), std::string::npos) << c.link;
    }
    EXPECT_EQ(contents(path("victim.txt")), "kept");
    EXPECT_FALSE(std::filesystem::exists(dir / "created.txt"));
}

// What was checked is what is written: a name changed between the check and
// the write leads nowhere new.
TEST_F(OutputTargets, ANameChangedAfterTheCheckIsNotFollowed) {
    std::ofstream(path("file.txt")) << "kept";
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_directory(dir / "elsewhere");
    std::ofstream(path("a.txt")) << "old";
    std::filesystem::create_symlink("a.txt", dir / "link");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    // Opening without blocking returns at once although no writer exists yet. Holding this end
    // open also lets the later writer open the FIFO without waiting, and it stays tied to the FIFO
    // after the name is changed.
    const int reader = open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    struct Case {
        std::string name;
        std::function<void()> change;
        std::string written;    // where the bytes must land ("" the FIFO)
        std::string untouched;  // what must stay as it was
    };
    const Case cases[] = {
        {"fifo",
         [&] {
             // The checked FIFO lives on under another name while its old name leads to a regular
             // file; the bytes must still reach the FIFO.
             std::filesystem::rename(dir / "fifo", dir / "old-fifo");
             std::filesystem::create_symlink("file.txt", dir / "fifo");
         },
         "", "file.txt"},
        {"sub/new.txt",
         [&] {
             // This swaps the parent folder, not the file: sub/new.txt now means
             // elsewhere/new.txt, yet the output belongs in the folder that was checked, now
             // called checked.
             std::filesystem::rename(dir / "sub", dir / "checked");
             std::filesystem::create_symlink("elsewhere", dir / "sub");
         },
         "checked/new.txt", "elsewhere/new.txt"},
        {"link",
         [&] {
             std::filesystem::remove(dir / "link");
             std::filesystem::create_symlink("file.txt", dir / "link");
         },
         "a.txt", "file.txt"},
    };
    for (const Case& c : cases) {
        // The order is the point of the test: resolve, change the name, then open from the
        // resolved target. Opening by name again would follow the change.
        const OutputTarget target = resolve_output(path(c.name));
        c.change();
        OutputFile out;
        out.open(target);
        std::fputs("new", out.get());
        out.finish();
        if (c.written.empty()) {
            char got[8] = {};
            // Three bytes are exactly "new", and the zeroed buffer keeps what was read terminated
            // for the string comparison.
            EXPECT_EQ(read(reader, got, sizeof got), 3) << c.name;
            EXPECT_STREQ(got, "new") << c.name;
        } else {
            EXPECT_EQ(contents(path(c.written)), "new") << c.name;
        }
        const std::string left = contents(path(c.untouched));
        // file.txt must still hold "kept", while elsewhere/new.txt must not have been filled;
        // contents() returns "" for a file that does not exist.
        EXPECT_TRUE(left == "kept" || left.empty())
            << c.name << ": " << c.untouched << " holds " << left;
    }
    close(reader);
}

TEST_F(OutputTargets, TwoOutputsClashOnlyWhereTheyWouldReplaceOrMixData) {
    std::FILE* file = std::fopen(path("a.txt").c_str(), "w");
    std::fclose(file);
    std::filesystem::create_symlink("a.txt", dir / "link");
    // A hard link is a second name for the same file with no link to follow, so comparing resolved
    // paths alone would miss this clash.
    std::filesystem::create_hard_link(dir / "a.txt", dir / "hard");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    const auto at = [](const std::string& name) { return resolve_output(name); };
    struct Case {
        std::string a, b;
        bool clash;
    };
    // For new.txt and ./new.txt there is no file whose identity could be compared, so the clash
    // has to come from where the names lead. "-" and /dev/stdout meet because both stand for
    // descriptor 1.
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

}  // namespace
}  // namespace vz::files
