// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "record/recorder.h"
#include "record/run_recorder.h"
#include "vozizora_version.h"

namespace vz::record {
namespace {

// Tests the recorder's command line in two ways: option parsing is called directly in this
// process, and everything else runs the built program and examines its status, its console output
// and the files it leaves. The parse helper passes on the options and the error text and drops the
// usage text and help flag. The RecorderRun tests share a folder, dir, and read it back with slurp
// and files. They cover special targets such as FIFOs, links and devices, closed or full console
// streams, signals, and users without write permission. Some cases need root and are skipped
// without it.
std::optional<Options> parse(std::vector<std::string> args, std::string& error) {
    std::string usage;
    bool help = false;
    return parse_options(args, error, usage, help);
}

// --esc-at adds code 0x01, --release-at adds 0x81, the same key with the release bit 0x80 set, and
// --key-at reads its code as hexadecimal. The list is not sorted by frame: the press at 50 stays
// ahead of the release at 50, and frame 0 stays last.
TEST(RecorderOptions, KeyEventsKeepCommandLineOrder) {
    std::string error;
    const auto options = parse({"--esc-at", "50", "--release-at", "50", "--key-at", "7:1e",
                                "--esc-at", "0", "--hashes", "-"},
                               error);
    ASSERT_TRUE(options) << error;
    const std::vector<std::pair<std::uint32_t, int>> expected = {
        {50, 0x01}, {50, 0x81}, {7, 0x1E}, {0, 0x01}};
    ASSERT_EQ(options->keys.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(options->keys[i].frame, expected[i].first);
        EXPECT_EQ(options->keys[i].code, expected[i].second);
    }
    EXPECT_EQ(options->hashes, "-");
}

// Each row pairs arguments with text that the error must contain, usually the offending value.
// 4294967296 is one more than a 32-bit frame number can hold, and 5:100 is refused because
// hexadecimal 100 does not fit in one byte.
TEST(RecorderOptions, BadValuesAreRejectedWithTheProblemNamed) {
    struct Case {
        std::vector<std::string> args;
        const char* names;
    };
    const Case cases[] = {
        {{"--frobnicate"}, "frobnicate"},
        {{"--esc-at", "-3"}, "-3"},
        {{"--esc-at", "ten"}, "ten"},
        {{"--esc-at", "4294967296"}, "4294967296"},
        {{"--release-at", "1.5"}, "1.5"},
        {{"--key-at", "5"}, "N:CODE"},
        {{"--key-at", "5:100"}, "100"},
        {{"--key-at", "5:zz"}, "zz"},
        {{"--key-at", "x:01"}, "x"},
        {{"--hashes"}, "hashes"},
        // What the encoders may take: out of range, not numbers, or with no
        // capture to apply to.
        {{"--jobs", "0", "--video", "v.mkv"}, "--jobs: '0' is out of range"},
        {{"--jobs", "1025", "--video", "v.mkv"}, "1025"},
        {{"--jobs", "two", "--video", "v.mkv"}, "--jobs: 'two'"},
        {{"--jobs", "-2", "--video", "v.mkv"}, "-2"},
        {{"--jobs", "4", "--hashes", "-"}, "--jobs needs"},
        {{"--memory-budget", "1.5G", "--video", "v.mp4"}, "--memory-budget: '1.5G' is not a size"},
        {{"--memory-budget", "G", "--video", "v.mp4"}, "'G'"},
        {{"--memory-budget", "2T", "--video", "v.mp4"}, "'2T'"},
        {{"--memory-budget", "12 M", "--video", "v.mp4"}, "'12 M'"},
        {{"--memory-budget", "-1G", "--video", "v.mp4"}, "'-1G'"},
        {{"--memory-budget", "0", "--video", "v.mp4"}, "'0' is out of range"},
        {{"--memory-budget", "1023K", "--video", "v.mp4"}, "1023K"},
        {{"--memory-budget", "1025G", "--video", "v.mp4"}, "1025G"},
        {{"--memory-budget", "18446744073709551615G", "--video", "v.mp4"}, "18446744073709551615G"},
        {{"--memory-budget", "2G", "--frames", "f"}, "--memory-budget needs --video"},
    };
    // The message must also stay on one line, so a newline anywhere in it fails the case.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.args, error)) << c.args[0] << " " << c.args.back();
        EXPECT_NE(error.find(c.names), std::string::npos) << "message: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "message: " << error;
    }
}

// Without the options, jobs is 0 and the budget is 1 GiB. Since --jobs 0 is refused on the command
// line, 0 can stand for "not set". The suffixes K, M and G count in steps of 1024 and take either
// case; a bare number is in bytes. The rows 1024, 1024K and 1024g are accepted limits whose
// neighbours 1025, 1023K and 1025G the test above refuses.
TEST(RecorderOptions, JobsAndMemoryBudgetTakeTheirUnits) {
    struct Case {
        std::vector<std::string> args;
        int jobs;
        std::uint64_t budget;
    };
    const std::uint64_t k = 1024, m = k * k, g = m * k;
    const Case cases[] = {
        {{"--video", "v.mp4"}, 0, g},
        {{"--video", "v.mp4", "--jobs", "1"}, 1, g},
        {{"--frames", "f", "--jobs", "1024"}, 1024, g},
        {{"--video", "v.mp4", "--memory-budget", "512M"}, 0, 512 * m},
        {{"--video", "v.mp4", "--memory-budget", "512m"}, 0, 512 * m},
        {{"--video", "v.mp4", "--memory-budget", "2G", "--jobs", "6"}, 6, 2 * g},
        {{"--video", "v.mp4", "--memory-budget", "1024g"}, 0, 1024 * g},
        {{"--video", "v.mp4", "--memory-budget", "1024K"}, 0, m},
        {{"--video", "v.mp4", "--memory-budget", "1500000000"}, 0, 1500000000},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto options = parse(c.args, error);
        ASSERT_TRUE(options) << c.args.back() << ": " << error;
        EXPECT_EQ(options->jobs, c.jobs) << c.args.back();
        EXPECT_EQ(options->memory_budget, c.budget) << c.args.back();
    }
}

// A key that is down from frame 0 still lets one frame through, so the smallest capture is one
// frame and not none.
TEST_F(RecorderRun, EscHeldFromTheStartRecordsOneFrame) {
    const Result r = record("--hashes - --esc-at 0 --opl-log " + (dir / "opl.txt").string());
    EXPECT_EQ(r.status, 0) << r.err;
    // A hash line is the frame number, a space, 16 digits, a space, 16 digits and a newline, which
    // makes 36 characters for frame 1.
    ASSERT_EQ(r.out.size(), std::string("1 ").size() + 16 + 1 + 16 + 1);
    EXPECT_EQ(r.out.substr(0, 2), "1 ");
    EXPECT_EQ(r.err, ".done.");  // standard output carries the hashes alone
    const std::string log = slurp(dir / "opl.txt");
    EXPECT_EQ(log.size(), 502u * 6);
    EXPECT_EQ(log.substr(0, 6), "f5 00\n");
    EXPECT_EQ(log.substr(256 * 6, 6), "b0 25\n");
    EXPECT_EQ(files(), std::vector<std::string>{"opl.txt"});  // no temporary left behind
}

TEST_F(RecorderRun, HelpAndVersionPrintAndPlayNothing) {
    struct Case {
        std::string args, begins;
    };
    const Case cases[] = {{"--help", "Plays the show"},
                          {"--version", "vozizora-record " + std::string(vz::version) + "\n"}};
    for (const Case& c : cases) {
        // For --help only the opening words are compared, so the rest of the text can change
        // freely. The version line is compared through its newline.
        const Result r = record(c.args);
        EXPECT_EQ(r.status, 0) << c.args;
        EXPECT_EQ(r.out.substr(0, c.begins.size()), c.begins) << c.args;
        EXPECT_EQ(r.err, "") << c.args;
    }
}

TEST_F(RecorderRun, DumpFontWritesTheCharacterSetWithoutPlaying) {
    const Result r = record("--dump-font " + (dir / "font.bin").string());
    EXPECT_EQ(r.status, 0) << r.err;
    // Empty output means that the show did not run, as a finished show prints ".done." there.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(dir / "font.bin").size(), 4096u);
}

// Reads a FIFO to its end on a thread of its own. Joining releases a reader
// still waiting for a writer (the recorder failed before opening it), so a
// failing test fails instead of hanging.
class FifoReader {
public:
    // The thread starts in the constructor and blocks until a writer opens the FIFO. Call join()
    // exactly once before the object goes away, because destroying a std::thread that was not
    // joined ends the process. For the same reason, put no ASSERT between creating a reader and
    // joining it.
    explicit FifoReader(std::string path)
        : path_(std::move(path)), thread_([this] { received_ = slurp(path_); }) {}
    std::string join() {
        // With O_NONBLOCK this open succeeds if a reader has the FIFO open or is waiting to open
        // it. Closing it again then gives the reader its end of file. If the reader is already
        // done, the open fails and there is nothing to close.
        const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        thread_.join();
        // Read after the join, when the thread can no longer be writing to it.
        return received_;
    }

private:
    std::string path_;
    std::string received_;
    // Declared last because members are built in this order: the thread uses path_ and received_
    // as soon as it starts, so both must exist by then.
    std::thread thread_;
};

TEST_F(RecorderRun, BadInputGivesStatusTwoAndLeavesNothingBehind) {
    // Sets up a folder with a video's name, a file with known contents, a link to that file and an
    // empty folder. The cases use them as targets that are unsuitable or that turn out to be the
    // same file by another name.
    std::filesystem::create_directory(dir / "folder.mkv");
    std::ofstream(dir / "taken.txt") << "kept";
    std::filesystem::create_symlink("taken.txt", dir / "link.txt");
    std::filesystem::create_directory(dir / "fr");
    // The listing taken here is compared after each case, so both a leftover file and a missing
    // one are noticed.
    const std::vector<std::string> before = files();
    const auto at = [&](const std::string& name) { return (dir / name).string(); };
    struct Case {
        std::string args;
        std::string message;
    };
    // A clash between outputs is judged by where they lead and not by spelling: link.txt and
    // taken.txt are one file, and /proc/self/fd/1 is the same as "-". Frame 5581 is one past the
    // end of the show.
    const Case cases[] = {
        {"--bogus", "bogus"},
        {"--esc-at -1", "-1"},
        {"--key-at 3:1FF", "1FF"},
        {"--video " + at("v.mp4") + " --memory-budget lots", "--memory-budget: 'lots'"},
        {"--video " + at("v.mkv") + " --jobs 0", "--jobs: '0'"},
        {"extra1 extra2 extra3", "not expected: extra1 extra2 extra3"},
        {"--hashes " + at("missing/h.txt"), at("missing/h.txt")},
        {"--hashes " + at("h.txt") + " --opl-log " + at("no/o.txt"), at("no/o.txt")},
        // Targets that cannot be files, found before the show plays.
        {"--hashes ''", "no file name"},
        {"--hashes " + at("folder.mkv"), "Is a directory"},
        {"--opl-log " + at("new/"), "Is a directory"},
        {"--video " + at("folder.mkv"), "Is a directory"},
        {"--audio " + at("folder.mkv"), "Is a directory"},
        {"--frames " + at("taken.txt"), "not a folder"},
        // Two outputs on one destination.
        {"--hashes " + at("same.txt") + " --opl-log " + at("same.txt"), "--hashes and --opl-log"},
        {"--hashes " + at("link.txt") + " --opl-log " + at("taken.txt"), "--hashes and --opl-log"},
        {"--audio " + at("x.mkv") + " --video " + at("x.mkv"), "--audio and --video"},
        {"--hashes - --opl-log -", "standard output"},
        {"--hashes - --audio -", "standard output"},
        {"--hashes - --opl-log /proc/self/fd/1", "standard output"},
        {"--hashes " + at("f") + " --frames " + at("f"), "--hashes and --frames"},
        // An output among the frames that will be written.
        {"--frames " + at("fr") + " --hashes " + at("fr/frame-00001.png"),
         "--hashes and --frames would both write " + at("fr/frame-00001.png")},
        {"--frames " + at("fr") + " --frame 9 --audio " + at("fr/frame-00009.png"),
         "--audio and --frames"},
        // Names that would break the message's line or drive the terminal.
        {"--hashes '" + at("no\x1b[31m/h.txt") + "'", "'" + at("no\\x1b[31m/h.txt") + "'"},
        {"--hashes '" + at("no\nline/h.txt") + "'", "'" + at("no\\nline/h.txt") + "'"},
        // Options that would be ignored.
        {"--hashes - --scale 2x2", "--scale needs"},
        {"--frames " + at("f") + " --frame 5581", "5581"},
        {"--dump-font " + at("font.bin") + " --hashes -", "--dump-font"},
        {"--dump-font " + at("font.bin") + " --esc-at 3", "--dump-font"},
    };
    for (const Case& c : cases) {
        const Result r = record(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args;  // the show did not start
        EXPECT_EQ(files(), before) << c.args;
        // On one line, whatever the names hold.
        EXPECT_NE(r.err.substr(0, r.err.find('\n')).find(c.message), std::string::npos)
            << c.args << ": " << r.err;
    }
    // The listing shows names only, so the contents are checked separately: a refused output must
    // not have emptied the file.
    EXPECT_EQ(slurp(dir / "taken.txt"), "kept");
    EXPECT_NE(record("--bogus").err.find("Usage"), std::string::npos);
    EXPECT_EQ(record("--help").out.find("--esc-at N ..."), std::string::npos);  // one value per use
}

// Outputs that are not regular files are written in place: a rename would
// replace a device or a FIFO by a file, or a link by a copy.
TEST_F(RecorderRun, DevicesFifosAndLinksAreWrittenThroughNotReplaced) {
    const bool root = geteuid() == 0;
    struct Case {
        std::string option, name;
    };
    const Case cases[] = {
        {"--hashes", "h"},    {"--opl-log", "o"},   {"--audio", "a.wav"},
        {"--dump-font", "f"}, {"--video", "v.mkv"}, {"--video", "v.mp4"},
    };
    for (const Case& c : cases) {
        // --dump-font refuses to be combined with key options, so it gets none. The others stop at
        // frame 20 to keep each run short.
        const std::string keys = c.option == "--dump-font" ? "" : " --esc-at 20";
        // A FIFO, read to the end by another thread.
        const std::string fifo = (dir / ("fifo-" + c.name)).string();
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Started before the recorder, because opening a FIFO for writing normally waits until
        // someone reads it.
        FifoReader reader(fifo);
        Result r = record(c.option + " " + fifo + keys);
        // Joined before any check, so the thread is finished whatever the recorder did.
        const std::string received = reader.join();
        EXPECT_EQ(r.status, 0) << c.option << ": " << r.err;
        EXPECT_TRUE(std::filesystem::is_fifo(fifo)) << c.option;
        EXPECT_GT(received.size(), 100u) << c.option;
        if (c.name.ends_with(".mkv")) {
            // These four bytes open every Matroska file, so the data went through the FIFO from
            // its first byte.
            EXPECT_EQ(received.substr(0, 4), "\x1a\x45\xdf\xa3");
        }
        if (c.name.ends_with(".mp4")) {
            // An MP4 starts with a four-byte box size followed by the type ftyp, hence offset 4.
            EXPECT_EQ(received.substr(4, 4), "ftyp");
        }
        // A link: the file it names is replaced, the link stays.
        const std::string link = (dir / ("link-" + c.name)).string();
        // The target is relative to the link's own folder and does not exist yet, so the recorder
        // has to follow the link and create the file it names.
        std::filesystem::create_symlink("target-" + c.name, link);
        r = record(c.option + " " + link + keys);
        EXPECT_EQ(r.status, 0) << c.option << ": " << r.err;
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.option;
        EXPECT_GT(std::filesystem::file_size(dir / ("target-" + c.name)), 100u) << c.option;
        // A device node of our own, the null device's numbers (root only).
        if (root) {
            const std::string node = (dir / ("null-" + c.name)).string();
            ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
            r = record(c.option + " " + node + keys);
            EXPECT_EQ(r.status, 0) << c.option << ": " << r.err;
            EXPECT_TRUE(std::filesystem::is_character_file(node)) << c.option;
        }
    }
    // Temporaries have names that begin with a dot, as the test of interrupted captures also
    // relies on.
    for (const std::string& name : files())
        EXPECT_NE(name.front(), '.') << "temporary left: " << name;
}

// An ordinary user cannot create files in /dev or /proc: descriptors and
// FIFOs must still work, written directly.
TEST_F(RecorderRun, AnOrdinaryUserWritesToDescriptorsAndFifos) {
    const std::string user = as_ordinary_user();
    // An empty prefix has two meanings. For root it means that no other user is available, so the
    // test is skipped; otherwise the current user is already an ordinary one and the test goes on.
    if (user.empty() && geteuid() == 0) GTEST_SKIP() << "cannot switch to an ordinary user";
    // The folder belongs to whoever runs the test, so it is opened to all for the other user to
    // write in it.
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    const std::string fd_file = (dir / "through-fd.txt").string();
    // The shell opens the file as descriptor 3 and the recorder inherits it. It must write to that
    // descriptor, one line for each of the 30 frames.
    Result r = record("--esc-at 30 --hashes /proc/self/fd/3 3>" + fd_file, user);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string lines = slurp(fd_file);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 30);
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    // mkfifo applies the umask, so with the common 022 the requested 0666 becomes 0644 and another
    // user could not write. Setting the permissions afterwards avoids that.
    std::filesystem::permissions(fifo, std::filesystem::perms::all);
    FifoReader reader(fifo);
    r = record("--esc-at 30 --opl-log " + fifo, user);
    const std::string received = reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received.size(), 502u * 6);
}

// With standard output closed, a file the recorder creates could take its
// descriptor and receive what was meant for standard output.
TEST_F(RecorderRun, AClosedStandardOutputNeverLandsInAFile) {
    const std::string log = (dir / "o.txt").string(), hashes = (dir / "h.txt").string();
    // The last argument starts the recorder with standard output closed. Both outputs go to files,
    // so the run succeeds, and each file must begin with its own first line and not with stray
    // console text.
    Result r = record("--esc-at 5 --opl-log " + log + " --hashes " + hashes, "", true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(log).substr(0, 6), "f5 00\n");
    EXPECT_EQ(slurp(hashes).substr(0, 2), "1 ");
    // Here the hashes are meant for the closed stream, so the run is refused, and before the log
    // file is created.
    r = record("--esc-at 5 --opl-log " + (dir / "x.txt").string() + " --hashes -", "", true);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("closed"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "x.txt"));
}

// A video's name is a file name, whatever it looks like to FFmpeg.
TEST_F(RecorderRun, VideoNamesAreNeverAddresses) {
    // On disk a double slash counts as one, so these folders are the parents of the last name in
    // the list.
    std::filesystem::create_directories(dir / "tcp:" / "127.0.0.1:47123");
    const std::string names[] = {"file:a.mkv", "pipe:1.mkv", "show:final.mkv",
                                 "tcp://127.0.0.1:47123/a.mkv"};
    for (const std::string& name : names) {
        const Result r = record("--esc-at 3 --video '" + (dir / name).string() + "'");
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        // Taken as an FFmpeg address, pipe:1 would send the video to descriptor 1. Exactly
        // ".done." on standard output shows that it went to the file.
        EXPECT_EQ(r.out, ".done.") << name;  // nothing of the video on standard output
        EXPECT_EQ(slurp(dir / name).substr(0, 4), "\x1a\x45\xdf\xa3") << name;
    }
    // A relative name that FFmpeg would take for a protocol.
    const Result r = record("--esc-at 3 --video pipe:1.mkv", "cd '" + dir.string() + "' && ");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ".done.");
}

// SIGINT, SIGTERM and SIGHUP end a capture with one line, by the same signal,
// and leave no temporary behind.
TEST_F(RecorderRun, AnInterruptedCaptureLeavesNothing) {
    const char* exe = VOZIZORA_RECORD;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string err = (dir / "err").string();
        // Forked directly, without a shell between, so that the signal reaches the recorder itself
        // and waitpid reports how that process ended.
        const pid_t child = fork();
        if (child == 0) {
            std::freopen(err.c_str(), "w", stderr);
            // The list ends with a null of pointer type, as a variadic call needs. If the program
            // cannot be started, _exit leaves at once without running the exit handlers or
            // flushing the buffers copied from the test process.
            execl(exe, exe, "--video", (dir / "v.mkv").c_str(), "--audio", (dir / "a.wav").c_str(),
                  "--hashes", (dir / "h.txt").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Interrupted once the capture has begun writing.
        for (int wait = 0; wait < 1000; ++wait) {
            bool writing = false;
            for (const std::string& name : files())
                writing = writing || name.starts_with(".v.mkv.vozizora-");
            if (writing) break;
            usleep(10'000);
        }
        usleep(200'000);
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The process must die from the signal and not exit with a status of its own, so that
        // whoever started it can tell an interruption from an error.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": " << status;
        EXPECT_EQ(slurp(err), "vozizora-record: interrupted\n");
        // The message file lies in the same folder, so it has to go before the folder is checked
        // for leftovers.
        std::filesystem::remove(err);
        EXPECT_TRUE(files().empty()) << signal << ": " << (files().empty() ? "" : files().front());
    }
}

// A reader that goes away is a failed write like any other.
TEST_F(RecorderRun, AReaderThatLeavesFailsTheWrite) {
    // head leaves after 10 bytes, and the recorder's later writes then hit a pipe with no reader.
    // bash is used for PIPESTATUS, which gives the recorder's status instead of head's. The dollar
    // sign is escaped so that the outer shell passes it on to bash untouched.
    const std::string command = std::string("bash -c \"'") + VOZIZORA_RECORD + "' --hashes - 2>'" +
                                (dir / "err").string() + "' | head -c 10 >'" +
                                (dir / "head").string() + "'; exit \\${PIPESTATUS[0]}\"";
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << raw;
    EXPECT_NE(slurp(dir / "err").find("cannot write standard output: Broken pipe"),
              std::string::npos)
        << slurp(dir / "err");
}

TEST_F(RecorderRun, AFontDumpThatCannotBeWrittenFails) {
    if (geteuid() != 0) GTEST_SKIP() << "a device node of our own needs root";
    const std::string full = (dir / "full").string();
    ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);  // the full device's numbers
    // The same device is reached once by name and once through standard output, so the failure
    // must be reported on both paths.
    for (const std::string& args : {"--dump-font " + full, "--dump-font - >" + full}) {
        const std::string err = (dir / "err").string();
        const int raw =
            std::system(("'" + std::string(VOZIZORA_RECORD) + "' " + args + " 2>" + err).c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << args;
        EXPECT_NE(slurp(err).find("No space left on device"), std::string::npos)
            << args << ": " << slurp(err);
    }
}

// Every write to a console stream is checked, and a stream the recorder was
// started without takes no output: it is there only for the recorder's own
// messages. Each row: the arguments with their redirections, the status, and
// what standard error says ("" when it is closed too).
TEST_F(RecorderRun, ConsoleStreamsThatFailOrAreClosedGiveStatusTwo) {
    if (geteuid() != 0) GTEST_SKIP() << "a full device of our own needs root";
    const std::string full = (dir / "full").string(), err = (dir / "err").string();
    const std::string out = (dir / "out").string();
    ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);  // the full device's numbers
    // A link to the process's standard error, as /dev/stderr is, made here.
    const std::string stderr_link = (dir / "stderr").string();
    // The link resolves in the process that opens it, so it leads to the recorder's standard error
    // and not the test's.
    ASSERT_EQ(symlink("/proc/self/fd/2", stderr_link.c_str()), 0);
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {"--help >" + full + " 2>" + err, "cannot write standard output: No space left on device"},
        {"--version >" + full + " 2>" + err,
         "cannot write standard output: No space left on device"},
        {"--esc-at 3 >" + full + " 2>" + err,  // the show's ".done."
         "cannot write standard output: No space left on device"},
        {"--esc-at 3 --hashes - >" + out + " 2>" + full, ""},  // ".done." on standard error
        {"--esc-at 3 --hashes /proc/self/fd/1 >&- 2>" + err,
         "--hashes: cannot write standard output: it is closed"},
        {"--esc-at 3 --opl-log " + stderr_link + " 2>&- >" + out, ""},
        {"--esc-at 3 --hashes /proc/self/fd/2 2>&- >" + out, ""},
    };
    // Both files are removed before each row, so no row is judged by what an earlier one wrote.
    // The command goes straight to the shell because the rows bring their own redirections.
    for (const Case& c : cases) {
        std::filesystem::remove(err);
        std::filesystem::remove(out);
        const int raw = std::system(("'" + std::string(VOZIZORA_RECORD) + "' " + c.args).c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << c.args << ": status " << raw;
        if (!c.message.empty()) {
            EXPECT_EQ(slurp(err), std::string("vozizora-record: ") + c.message + "\n") << c.args;
        }
        // With standard error closed, the recorder must not fall back on standard output for its
        // messages.
        EXPECT_FALSE(c.args.find("2>&-") != std::string::npos && !slurp(out).empty())
            << c.args << ": output on standard output: " << slurp(out);
    }
}

// Outputs this user may not replace are refused before the show, the same
// way for every kind: a read-only file, another user's file in a shared
// sticky folder.
TEST_F(RecorderRun, ATargetThisUserMayNotReplaceIsRefusedBeforeTheShow) {
    const std::string user = as_ordinary_user();
    if (user.empty()) GTEST_SKIP() << "needs root, to make another user's files";
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    const std::string shared = (dir / "shared").string();
    // mkdir filters its mode through the umask, so chmod then sets the exact bits, including the
    // sticky bit 01000.
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    struct Case {
        std::string option, name, cause;
        uid_t owner;
        mode_t mode;
    };
    // The first four files are read-only in a folder open to all, where the system would allow a
    // rename over them, so the refusal has to come from looking at the file's own mode. The last
    // two are writable by everyone, but in a sticky folder a user may not replace a file owned by
    // someone else.
    const Case cases[] = {
        {"--hashes", "ro.txt", "Permission denied", 65534, 0444},
        {"--opl-log", "ro.log", "Permission denied", 65534, 0444},
        {"--audio", "ro.wav", "Permission denied", 65534, 0444},
        {"--video", "ro.mkv", "Permission denied", 65534, 0444},
        {"--hashes", "shared/roots.txt", "it belongs to another user in a shared folder", 0, 0666},
        {"--video", "shared/roots.mp4", "it belongs to another user in a shared folder", 0, 0666},
    };
    for (const Case& c : cases) {
        const std::string file = (dir / c.name).string();
        // Written while the test still owns the file with normal permissions; the owner and mode
        // of the case are applied after that.
        std::ofstream(file) << "kept";
        ASSERT_EQ(chown(file.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        const Result r = record(c.option + " " + file + " --esc-at 3", user);
        EXPECT_EQ(r.status, 2) << c.option << " " << c.name;
        // The whole message is compared, so that each kind of output reports the refusal in the
        // same words.
        EXPECT_EQ(r.err,
                  "vozizora-record: " + c.option + ": cannot write " + file + ": " + c.cause + "\n")
            << c.name;
        EXPECT_EQ(r.out, "") << c.name << ": the show played";
        EXPECT_EQ(slurp(file), "kept") << c.name;
    }
}

}  // namespace
}  // namespace vz::record
