#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record/recorder.h"
#include "record/run_recorder.h"

namespace vz::record {
namespace {

std::optional<Options> parse(std::vector<std::string> args, std::string& error) {
    std::string usage;
    bool help = false;
    return parse_options(args, error, usage, help);
}

TEST(RecorderOptions, KeyEventsKeepCommandLineOrder) {
    std::string error;
    const auto options = parse({"--esc-at", "50", "--release-at", "50", "--key-at", "7:1e",
                                "--esc-at", "0", "--hashes", "-"},
                               error);
    ASSERT_TRUE(options) << error;
    const std::vector<std::pair<std::uint32_t, int>> expected = {{50, 0x01}, {50, 0x81}, {7, 0x1E}, {0, 0x01}};
    ASSERT_EQ(options->keys.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(options->keys[i].frame, expected[i].first);
        EXPECT_EQ(options->keys[i].code, expected[i].second);
    }
    EXPECT_EQ(options->hashes, "-");
}

TEST(RecorderOptions, BadValuesAreRejectedWithTheProblemNamed) {
    struct Case { std::vector<std::string> args; const char* names; };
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
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.args, error)) << c.args[0];
        EXPECT_NE(error.find(c.names), std::string::npos) << "message: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "message: " << error;
    }
}

TEST_F(RecorderRun, EscHeldFromTheStartRecordsOneFrame) {
    const Result r = record("--hashes - --esc-at 0 --opl-log " + (dir / "opl.txt").string());
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), std::string("1 ").size() + 16 + 1 + 16 + 1);
    EXPECT_EQ(r.out.substr(0, 2), "1 ");
    EXPECT_EQ(r.err, ".done.");  // standard output carries the hashes alone
    const std::string log = slurp(dir / "opl.txt");
    EXPECT_EQ(log.size(), 502u * 6);
    EXPECT_EQ(log.substr(0, 6), "f5 00\n");
    EXPECT_EQ(log.substr(256 * 6, 6), "b0 25\n");
    EXPECT_EQ(files(), std::vector<std::string>{"opl.txt"});  // no temporary left behind
}

TEST_F(RecorderRun, DumpFontWritesTheCharacterSetWithoutPlaying) {
    const Result r = record("--dump-font " + (dir / "font.bin").string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(dir / "font.bin").size(), 4096u);
}

TEST_F(RecorderRun, BadInputGivesStatusTwoAndLeavesNothingBehind) {
    struct Case { std::string args; std::string message; };
    const Case cases[] = {
        {"--bogus", "bogus"},
        {"--esc-at -1", "-1"},
        {"--key-at 3:1FF", "1FF"},
        {"--hashes " + (dir / "missing" / "h.txt").string(), (dir / "missing" / "h.txt").string()},
        {"--hashes " + (dir / "h.txt").string() + " --opl-log " + (dir / "no" / "o.txt").string(),
         (dir / "no" / "o.txt").string()},
    };
    for (const Case& c : cases) {
        const Result r = record(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.args;  // the show did not start
        EXPECT_TRUE(files().empty()) << c.args;
    }
    EXPECT_NE(record("--bogus").err.find("Usage"), std::string::npos);
}

}  // namespace
}  // namespace vz::record
