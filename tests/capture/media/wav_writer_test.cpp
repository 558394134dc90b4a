// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/media/wav_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "capture/capture_error.h"
#include "capture/capture_files.h"

namespace vz::capture {
namespace {

// Drives WavWriter through open, write and finish, then judges it by the bytes that come out and
// by what is left in the folder. The helpers here pick little-endian numbers and four-letter tags
// out of those bytes at fixed offsets: a 44-byte header, then two bytes a sample. The pipe test
// runs the writer in a child process, since it has to replace standard output, and learns the
// outcome from the exit status. The full-disk cases likewise hand back a number that says which
// step went wrong.
std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
    // The cast on the top byte makes the whole expression unsigned; as a plain int, a byte of 0x80
    // or more would be shifted into the sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t le16(const std::vector<unsigned char>& b, std::size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}
std::string tag(const std::vector<unsigned char>& b, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(&b[at]), 4);
}

using WavFile = CaptureFiles;

TEST_F(WavFile, WritesAMono16BitPcmFileOfTheSamplesGiven) {
    const std::string file = path("drone.wav");
    WavWriter wav;
    wav.open(file, 49716);
    EXPECT_TRUE(files().size() == 1 && files()[0] != "drone.wav") << "a temporary name until done";
    const std::vector<float> first(700, 0.5f), second(301, -0.25f);
    wav.write(first);
    // An empty write must add nothing: the sizes below count 700 + 301 samples only.
    wav.write({});
    wav.write(second);
    wav.finish();
    EXPECT_EQ(files(), std::vector<std::string>{"drone.wav"});

    const auto b = CaptureFiles::contents(file);
    ASSERT_EQ(b.size(), 44u + 2 * 1001);
    EXPECT_EQ(tag(b, 0), "RIFF");
    // The RIFF size leaves out its own tag and size field: a file of 44 + 2002 = 2046 bytes says
    // 2038.
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(tag(b, 8), "WAVE");
    EXPECT_EQ(tag(b, 12), "fmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1) << "PCM";
    EXPECT_EQ(le16(b, 22), 1) << "channels";
    EXPECT_EQ(le32(b, 24), 49716u) << "rate";
    EXPECT_EQ(le32(b, 28), 2u * 49716) << "bytes a second";
    EXPECT_EQ(le16(b, 32), 2) << "block";
    EXPECT_EQ(le16(b, 34), 16) << "bits";
    EXPECT_EQ(tag(b, 36), "data");
    EXPECT_EQ(le32(b, 40), 2u * 1001);
    // Full scale is 32768, so 0.5 becomes 16384 and -0.25 becomes -8192. The second block starts
    // right after the 700 samples of the first, and le16 is unsigned, hence the casts.
    EXPECT_EQ(le16(b, 44), 16384);
    EXPECT_EQ(le16(b, 44 + 2 * 700), std::uint16_t(-8192));
    EXPECT_EQ(le16(b, b.size() - 2), std::uint16_t(-8192));
}

TEST_F(WavFile, RoundsHalfToEvenAndClamps) {
    struct Case {
        float sample;
        std::int16_t pcm;
    };
    // One PCM unit. It is a power of two, so the products below are exact and the halves are true
    // ties: 1.5 and 2.5 units both go to 2, and 32766.5 goes to 32766. 1.0 would be 32768, one
    // past the top, and clamps to 32767.
    constexpr float step = 1.0f / 32768;
    const Case cases[] = {
        {0.0f, 0},
        {0.5f * step, 0},
        {1.5f * step, 2},
        {2.5f * step, 2},
        {-0.5f * step, 0},
        {-1.5f * step, -2},
        {-2.5f * step, -2},
        {0.6f * step, 1},
        {0.5f, 16384},
        {32766.5f * step, 32766},
        {1.0f, 32767},
        {-1.0f, -32768},
        {1.5f, 32767},
        {-3.0f, -32768},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    std::vector<float> samples;
    for (const Case& c : cases) samples.push_back(c.sample);
    const std::string file = path("table.wav");
    WavWriter wav;
    wav.open(file, 48000);
    wav.write(samples);
    wav.finish();
    const auto b = CaptureFiles::contents(file);
    ASSERT_EQ(b.size(), 44 + 2 * samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(std::int16_t(le16(b, 44 + 2 * i)), cases[i].pcm)
            << "sample " << cases[i].sample * 32768 << "/32768";
}

TEST(WavPipe, SizesStayUnknownOnStandardOutput) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Output still buffered here would be copied into the child and could come out in the pipe
    // ahead of the header.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        WavWriter wav;
        try {
            wav.open("-", 8000);
        } catch (const CaptureError&) {
            _exit(2);
        }
        try {
            wav.write(std::vector<float>(3, 0.5f));
            wav.finish();
        } catch (const CaptureError&) {
            _exit(3);
        }
        // _exit ends the child at once, so it neither goes on to run the remaining tests nor
        // flushes stdio buffers it inherited.
        _exit(0);
    }
    // While the parent holds a write end open, the read loop never sees the end of the data and
    // would hang.
    close(ends[1]);
    std::vector<unsigned char> b;
    unsigned char buffer[256];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
        b.insert(b.end(), buffer, buffer + got);
    close(ends[0]);
    int status = 0;
    // Reaped only after the pipe is drained, so the child cannot be stuck on a full pipe while the
    // parent waits for it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "2: open failed, 3: finish failed";
    ASSERT_EQ(b.size(), 44u + 6);
    // A pipe cannot be rewound to fill in the sizes, so both size fields stay at all ones though
    // three samples followed.
    EXPECT_EQ(le32(b, 4), 0xFFFFFFFFu);
    EXPECT_EQ(le32(b, 24), 8000u);
    EXPECT_EQ(le32(b, 40), 0xFFFFFFFFu);
    EXPECT_EQ(le16(b, 44), 16384);
}

TEST_F(WavFile, FailuresNameTheFileAndLeaveNothing) {
    {
        WavWriter wav;
        EXPECT_THROW(wav.open(path("drone.wav"), 0), CaptureError) << "no sample rate";
    }
    {
        WavWriter wav;
        const std::string file = path("missing/drone.wav");
        try {
            wav.open(file, 49716);
            ADD_FAILURE() << "opened " << file;
        } catch (const CaptureError& e) {
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(files().empty());

    // The disk fills up in a write, or in the last of the buffered data.
    struct Case {
        const char* what;
        rlim_t limit;
        std::size_t samples;
    };
    // 49716 samples are 99432 bytes, far over 10000. 400 samples make 844 bytes with the header,
    // which is over 500 but little enough to be held back until finish.
    const Case cases[] = {{"a long write", 10000, 49716}, {"the final flush", 500, 400}};
    for (const Case& c : cases) {
        const std::string file = path("full.wav");
        const int result = with_file_size_limit(c.limit, [&] {
            WavWriter wav;
            std::string message;
            try {
                wav.open(file, 49716);
            } catch (const CaptureError&) {
                return 2;
            }
            try {
                wav.write(std::vector<float>(c.samples, 0.25f));
                wav.finish();
                return 3;
            } catch (const CaptureError& e) {
                message = e.what();
            }
            if (message != "cannot write " + file + ": " + std::strerror(EFBIG)) {
                std::fprintf(stderr, "message: %s\n", message.c_str());
                return 4;
            }
            // wav is still alive here, so the failure itself must have removed the file, not the
            // destructor.
            return files().empty() ? 0 : 5;
        });
        EXPECT_EQ(result, 0)
            << c.what << ": 2 open failed, 3 no failure seen, 4 wrong message, 5 a file left";
        EXPECT_TRUE(files().empty()) << c.what;
    }
}

}  // namespace
}  // namespace vz::capture
