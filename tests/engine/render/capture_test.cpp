/*
 * Checks reading a drawn frame back from the device: as a PNG on disk, as RGBA bytes and as single
 * pixels. The fixture draws one frame, red on the left half over a blue-grey background, so a
 * colour tells which side a pixel came from. Saved shots go into a temporary folder and are
 * decoded again with SDL_image.
 */
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/log.h"
#include "engine/render/render_device.h"
#include "tests/support/temp_folder.h"

namespace {

using engine::Color;
using namespace engine::render;

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = RenderDevice::create_offscreen(120, 80);
    ASSERT_TRUE(device);
    device->begin_frame(Color::hex(0x204060));
    device->set_screen_space();
    device->fill_rect({0, 0, 60, 80}, Color::hex(0xFF0000));
  }

  testing_support::TempFolder dir;
  std::unique_ptr<RenderDevice> device;
};

TEST_F(CaptureTest, SavesAPngOfTheScaledSize) {
  struct Case {
    float scale;
    int w, h;
  };
  for (const Case& c : {Case{1.0f, 120, 80}, Case{2.0f, 240, 160}, Case{0.5f, 60, 40}}) {
    const auto path = dir / "screenshot.png";
    ASSERT_TRUE(device->save_png(path, c.scale)) << c.scale;
    SDL_Surface* img = IMG_Load(path.c_str());
    ASSERT_NE(img, nullptr) << IMG_GetError();
    EXPECT_EQ(img->w, c.w);
    EXPECT_EQ(img->h, c.h);
    // The left half is red, the right half the background, at any scale.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_RGBA32, 0);
    // RGBA32 lays the bytes out as R, G, B, A on any platform, so index 2 is blue and 3 is alpha.
    // Rows are stepped by the pitch, in bytes, which may exceed 4 * w.
    const auto* px = static_cast<const Uint8*>(rgba->pixels);
    const auto pixel = [&](int x, int y) {
      return px + std::ptrdiff_t{y} * rgba->pitch + std::ptrdiff_t{x} * 4;
    };
    EXPECT_EQ(pixel(c.w / 4, c.h / 2)[0], 255);
    EXPECT_EQ(pixel(c.w / 4, c.h / 2)[3], 255);
    EXPECT_EQ(pixel(c.w * 3 / 4, c.h / 2)[2], 0x60);
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(img);
  }
}

TEST_F(CaptureTest, OverwritesAnEarlierShot) {
  const auto path = dir / "screenshot.png";
  ASSERT_TRUE(device->save_png(path, 2.0f));
  // The first save is 240 pixels wide and this one 120, so the width read back tells which is on
  // disk.
  ASSERT_TRUE(device->save_png(path, 1.0f));
  SDL_Surface* img = IMG_Load(path.c_str());
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->w, 120);
  SDL_FreeSurface(img);
}

TEST_F(CaptureTest, FailuresReturnFalseWithALogLine) {
  engine::LogCapture log;
  EXPECT_FALSE(device->save_png(dir / "missing" / "folder" / "shot.png"));
  EXPECT_FALSE(device->save_png(dir / "zero.png", 0.0f));
  EXPECT_FALSE(device->save_png(dir / "negative.png", -1.0f));
  EXPECT_EQ(log.count("Screenshot not saved"), 3);
  EXPECT_FALSE(std::filesystem::exists(dir / "zero.png"));
}

TEST_F(CaptureTest, ReadsPixelsBackAndRefusesOutsideTheOutput) {
  EXPECT_EQ(device->read_pixel(10, 10), Color::hex(0xFF0000));
  EXPECT_EQ(device->read_pixel(100, 10), Color::hex(0x204060));
  EXPECT_EQ(device->read_pixel(-1, 0), Color::clear());
  // Columns run from 0 to 119, so 120 is the first one outside.
  EXPECT_EQ(device->read_pixel(120, 0), Color::clear());
  const auto rgba = device->capture_rgba();
  ASSERT_EQ(rgba.size(), 120u * 80u * 4u);
  EXPECT_EQ(rgba[0], 255);
  // Row 10, column 100 starts at byte (10 * 120 + 100) * 4 = 5200; byte 5202 is the background's
  // blue.
  EXPECT_EQ(rgba[(10 * 120 + 100) * 4 + 2], 0x60);
}

}  // namespace
