// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/frame_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_error.h"
#include "capture/png_file.h"
#include "capture_files.h"
#include "image/png_frame.h"

namespace vz::capture {
namespace {

struct Picture {
    Surface screen{};
    Dac dac{};
    explicit Picture(int seed) {
        // The seed shifts each row by its own amount, so pictures differ from row 1 down: pixel
        // 320 is 193 for seed 1 and 194 for seed 2. Row 0 is the same in all of them and differs
        // only through the colours.
        for (std::size_t i = 0; i < screen.size(); ++i)
            screen[i] = std::uint8_t((i * 7 + i / 320 * seed) % 256);
        // Colour components stay within 0 to 63, the range of a 6-bit DAC.
        for (std::size_t j = 0; j < dac.size(); ++j) dac[j] = std::uint8_t((j * 5 + seed) % 64);
    }
};

struct Shown {
    int picture;  // index into the pictures
    // Must agree with the entry before, since it decides whether repeat or frame is called.
    bool repeat;  // the same picture as the frame before
};

using FrameImagesFolder = CaptureFiles;

// Files come out as if each frame were encoded on its own, whether a held
// picture's first frame was taken or not, and however many workers there
// are and however they interleave.
TEST_F(FrameImagesFolder, EachChosenFrameIsItsPictureAndRepeatsAreItsBytesAgain) {
    const std::vector<Picture> pictures{Picture(1), Picture(2), Picture(3)};
    std::vector<Shown> shown{{0, false}, {0, true},  {0, true}, {1, false},
                             {1, true},  {2, false}, {2, true}};
    for (int i = 0; i < 120; ++i) shown.push_back({i % 3, i % 4 == 3 && i % 3 == (i - 1) % 3});
    for (int i = 0; i < 120; ++i) shown.push_back({(i / 2) % 3, i % 2 == 1});
    FrameChoice choice;
    choice.numbers = {2, 3, 5, 7};
    for (std::uint32_t n = 8; n <= shown.size(); ++n) choice.numbers.insert(n);
    // 0: one per core.
    for (const int workers : {0, 1, 3}) {
        const std::string folder = path("png" + std::to_string(workers));
        {
            FrameImages images(folder, choice, {1, 1}, workers);
            images.open();
            for (std::uint32_t n = 1; n <= shown.size(); ++n) {
                const Picture& p = pictures[shown[n - 1].picture];
                if (shown[n - 1].repeat)
                    images.repeat(n, p.screen, p.dac);
                else
                    images.frame(n, p.screen, p.dac);
            }
            images.finish(std::uint32_t(shown.size()));
        }
        std::vector<std::vector<std::uint8_t>> encoded;
        for (const Picture& p : pictures)
            encoded.push_back(image::encode_png_frame(p.screen, p.dac, {1, 1}));
        std::size_t files_seen = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            ++files_seen;
            const std::string name = entry.path().filename().string();
            const std::uint32_t n = std::stoul(name.substr(6, 5));
            ASSERT_TRUE(choice.numbers.contains(n)) << name << " (" << workers << " workers)";
            const std::vector<unsigned char> bytes = contents(entry.path().string());
            EXPECT_TRUE(std::vector<std::uint8_t>(bytes.begin(), bytes.end()) ==
                        encoded[shown[n - 1].picture])
                << name << " is not its picture (" << workers << " workers)";
        }
        EXPECT_EQ(files_seen, choice.numbers.size()) << workers << " workers";
    }
}

// Frames of an earlier run are replaced whole, keeping their rights; the
// folder holds nothing else afterwards.
TEST_F(FrameImagesFolder, FramesOfAnEarlierRunAreReplacedWithTheirRights) {
    const std::string folder = path("png");
    std::filesystem::create_directories(folder);
    for (const char* name : {"frame-00001.png", "frame-00002.png"}) {
        std::FILE* old = std::fopen((folder + "/" + name).c_str(), "wb");
        ASSERT_NE(old, nullptr);
        std::fputs("an earlier run's frame", old);
        std::fclose(old);
    }
    std::filesystem::permissions(
        folder + "/frame-00002.png",
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const Picture p(1);
    {
        FrameImages images(folder, {}, {1, 1});
        images.open();
        images.frame(1, p.screen, p.dac);
        images.repeat(2, p.screen, p.dac);
        images.finish(2);
    }
    const std::vector<std::uint8_t> want = image::encode_png_frame(p.screen, p.dac, {1, 1});
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
        const std::vector<unsigned char> bytes = contents(entry.path().string());
        EXPECT_TRUE(std::vector<std::uint8_t>(bytes.begin(), bytes.end()) == want) << names.back();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame-00001.png", "frame-00002.png"}));
    EXPECT_EQ(std::filesystem::status(folder + "/frame-00002.png").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A frame that cannot be written is reported, naming it, by the next call on
// the capture's side, and leaves no temporary file; it stops the frames: no
// later one is written, whichever worker had it ready.
TEST_F(FrameImagesFolder, AFailedWriteIsReportedAndLeavesNoTemporary) {
    const std::string folder = path("png");
    std::string message;
    try {
        FrameImages images(folder, {}, {1, 1});
        images.open();
        const Picture p(1);
        images.frame(1, p.screen, p.dac);
        images.finish(1);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder +
                                            "/frame-00003.png");  // a folder where the file goes
        for (std::uint32_t n = 2; n <= 40; ++n) images.frame(n, p.screen, p.dac);
        images.finish(40);
    } catch (const CaptureError& e) {
        message = e.what();
    }
    EXPECT_NE(message.find(folder + "/frame-00003.png"), std::string::npos) << message;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.starts_with(".")) << name;
        EXPECT_LE(name, "frame-00003.png") << "written after the failure";
    }
}

}  // namespace
}  // namespace vz::capture
