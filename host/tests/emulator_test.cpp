// The ESC/POS emulator as a black box: the host prints to it, it reports
// each job and writes what the paper would show.
#include <gtest/gtest.h>
#include <spng.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "bridge/dispatch.h"
#include "commands/commands.h"
#include "png_writer.h"
#include "services/base64.h"
#include "services/printer.h"
#include "services/sql_service.h"

using namespace std::string_literals;

namespace sarivo {
namespace {

std::vector<std::uint8_t> read_rgba(const std::filesystem::path& file, std::uint32_t& w, std::uint32_t& h) {
  std::ifstream in(file, std::ios::binary);
  std::string png((std::istreambuf_iterator<char>(in)), {});
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, png.data(), png.size());
  spng_ihdr ihdr{};
  spng_get_ihdr(ctx, &ihdr);
  w = ihdr.width;
  h = ihdr.height;
  size_t size = 0;
  spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
  std::vector<std::uint8_t> out(size);
  spng_decode_image(ctx, out.data(), size, SPNG_FMT_RGBA8, 0);
  spng_ctx_free(ctx);
  return out;
}

TEST(EscposEmulator, DecodesEachJobIntoASummaryAndPictures) {
  auto out = std::filesystem::temp_directory_path() / ("sarivo-emu-" + std::to_string(getpid()));
  std::filesystem::remove_all(out);
  std::string command = std::string(SARIVO_EMULATOR_BIN) + " --port 9100 --jobs 3 --out " + out.string();
  FILE* emulator = popen(command.c_str(), "r");
  ASSERT_NE(emulator, nullptr);
  char line[512];
  ASSERT_NE(fgets(line, sizeof line, emulator), nullptr);
  EXPECT_EQ(std::string(line).rfind("listening 127.0.0.1:9100", 0), 0u) << line;

  CommandTable table = build_command_table();
  SqlService sql{std::filesystem::temp_directory_path(), false};
  HostContext ctx{sql};
  auto run = [&](const std::string& c, const Json& a) {
    return run_command(table.prepare(c, a, true).value(), ctx);
  };
  const std::string printer = "ESC/POS Emulator (127.0.0.1:9100)";
  ASSERT_TRUE(run("print_receipt", {{"printer", printer}, {"content", "TOKO SARIVO\nTotal Rp 15.000"}}).ok());
  ASSERT_TRUE(run("open_cash_drawer", {{"printer", printer}}).ok());
  // A 384-dot picture: black left half of the top 20 rows.
  testing::PngPicture picture = testing::grey_picture(384, 40, 0);
  for (std::uint32_t y = 0; y < 20; ++y) {
    for (std::uint32_t x = 0; x < 192; ++x) picture.samples[y * 384 + x] = 0;
  }
  ASSERT_TRUE(
      run("print_receipt_image", {{"printer", printer}, {"dataBase64", base64_encode(testing::write_png(picture))}})
          .ok());

  std::vector<std::string> summaries;
  while (fgets(line, sizeof line, emulator) != nullptr) summaries.emplace_back(line);
  EXPECT_EQ(pclose(emulator), 0);
  ASSERT_EQ(summaries.size(), 3u);
  EXPECT_EQ(summaries[0], "job-0001: 35 bytes, 4 text lines, cut\n");
  EXPECT_EQ(summaries[1], "job-0002: 5 bytes, drawer\n");
  EXPECT_EQ(summaries[2],
            "job-0003: " + std::to_string(10 + 48 * 40 + 6) + " bytes, raster 384x40, 3 text lines, cut\n");
  EXPECT_EQ(std::filesystem::file_size(out / "job-0002.bin"), 5u);

  std::uint32_t w = 0, h = 0;
  auto rgba = read_rgba(out / "job-0003.png", w, h);
  ASSERT_EQ(w, 576u);
  const std::uint32_t top = 8;  // the emulator's margin
  auto pixel = [&](std::uint32_t x, std::uint32_t y) { return rgba[(static_cast<size_t>(y) * w + x) * 4]; };
  EXPECT_EQ(pixel(0, top), 0);
  EXPECT_EQ(pixel(191, top + 19), 0);
  EXPECT_EQ(pixel(192, top), 255);
  EXPECT_EQ(pixel(0, top + 20), 255);
  std::filesystem::remove_all(out);
}

TEST(EscposEmulator, HostileJobsAreReportedAndServingGoesOn) {
  auto out = std::filesystem::temp_directory_path() / ("sarivo-emu-bad-" + std::to_string(getpid()));
  std::string command = std::string(SARIVO_EMULATOR_BIN) + " --port 9100 --jobs 3 --out " + out.string();
  FILE* emulator = popen(command.c_str(), "r");
  ASSERT_NE(emulator, nullptr);
  char line[512];
  ASSERT_NE(fgets(line, sizeof line, emulator), nullptr);
  const std::string printer(kEmulatorPrinter);
  // 34,808 dots wide; then 2048 dots × 40,000 rows, taller than any drawing.
  EXPECT_TRUE(send_to_printer(printer, "\x1D\x76\x30\x00\xFF\x10\x02\x00\x01\x02"s).ok());
  EXPECT_TRUE(send_to_printer(printer, "\x1D\x76\x30\x00\x00\x01\x40\x9C"s).ok());
  EXPECT_TRUE(send_to_printer(printer, "masih jalan\n").ok());
  std::vector<std::string> summaries;
  while (fgets(line, sizeof line, emulator) != nullptr) summaries.emplace_back(line);
  EXPECT_EQ(pclose(emulator), 0);
  ASSERT_EQ(summaries.size(), 3u);
  EXPECT_EQ(summaries[0], "job-0001: 10 bytes, bad job: raster 34808 dots wide, wider than 2048\n");
  EXPECT_EQ(summaries[1].rfind("job-0002: 8 bytes, raster 2048x40000, not drawn (2048x40016): ", 0), 0u)
      << summaries[1];
  EXPECT_EQ(summaries[2], "job-0003: 12 bytes, 1 text lines\n");
  std::filesystem::remove_all(out);
}

}  // namespace
}  // namespace sarivo
