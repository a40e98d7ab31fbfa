/*
 * Covers receipt printing at two levels. The EmulatorRoute tests run whole commands or the send
 * function against loopback port 9100, with a listener playing the printer, and compare the bytes
 * that arrive or the error text. The ReceiptRaster tests skip the network: they write a PNG, pass
 * it as base64 to receipt_image_job and inspect the finished job. Port 9100 is shared state, so it
 * must be free at the start of each route test, and these tests cannot run beside one another.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bridge/dispatch.h"
#include "commands/commands.h"
#include "png_writer.h"
#include "services/base64.h"
#include "services/printer.h"
#include "services/receipt_raster.h"
#include "services/sql_service.h"
#include "tcp_listener.h"

using namespace std::string_literals;

namespace sarivo {
namespace {

using testing::grey_picture;
using testing::PngPicture;
using testing::write_png;

const std::string kEmulator = "ESC/POS Emulator (127.0.0.1:9100)";

// Runs a command the way the bridge does: the table prepares the arguments, then the prepared call
// runs on the context. The members are built in declaration order, so sql_ has to stay above ctx_,
// which is built from it.
class Commands {
 public:
  CommandResult run(const std::string& command, const Json& args) {
    // The result of prepare is unwrapped without a check, so this helper suits only calls that
    // prepare accepts. A refusal at that stage is tested on the table directly.
    return run_command(table_.prepare(command, args, true).value(), ctx_);
  }

 private:
  CommandTable table_ = build_command_table();
  SqlService sql_{std::filesystem::temp_directory_path(), false};
  HostContext ctx_{sql_};
};

// Folds success and failure into one string, so a single comparison covers both. A real job starts
// with the byte 0x1B and cannot be mistaken for the FAIL text.
std::string job_of(const PngPicture& picture) {
  auto job = receipt_image_job(base64_encode(write_png(picture)));
  return job ? job.value() : "FAIL " + job.error();
}

// Takes the base64 text as it stands, so malformed text can be tested too; "<printed>" stands for
// success.
std::string failure_of(std::string_view base64) {
  auto job = receipt_image_job(base64);
  return job ? "<printed>" : job.error();
}

// A listener on the emulator's port that the test serves by hand (a small
// receive buffer fills sooner); -1 when the port is taken.
int listen_on_printer_port(int receive_buffer = 0) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  // Lets the bind succeed while connections of an earlier test on this port are still in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Set before listen, because accepted connections take their buffer size from the listening
  // socket.
  if (receive_buffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(9100);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Rows of the raster, without the 10-byte head and the 6-byte tail.
std::string raster_of(const std::string& job) { return job.substr(10, job.size() - 16); }

TEST(EmulatorRoute, SendsExactlyTheBytesOfEachCommand) {
  testing::TcpListener printer(9100);
  Commands c;
  ASSERT_TRUE(c.run("print_receipt", {{"printer", kEmulator}, {"content", "ABC"}}).ok());
  // The literal is split before ABC because those letters are hex digits and would be read as part
  // of the \x40 escape. The s suffix keeps the final NUL, which a plain C string comparison would
  // drop.
  EXPECT_EQ(printer.job(0),
            "\x1B\x40"
            "ABC"
            "\x0A\x0A\x0A\x1D\x56\x00"s);
  ASSERT_TRUE(c.run("print_receipt", {{"printer", kEmulator}, {"content", ""}}).ok());
  // Empty content is not an error: the start, feed and cut bytes still go out.
  EXPECT_EQ(printer.job(1), "\x1B\x40\x0A\x0A\x0A\x1D\x56\x00"s);
  auto drawer = c.run("open_cash_drawer", {{"printer", kEmulator}});
  ASSERT_TRUE(drawer.ok());
  EXPECT_TRUE(drawer.value().is_null());
  // The drawer job is these five bytes alone, without the start, feed and cut bytes that surround
  // a receipt.
  EXPECT_EQ(printer.job(2), "\x1B\x70\x00\x19\xFA"s);
  ASSERT_TRUE(c.run("print_receipt", {{"printer", kEmulator}, {"content", "Rp 15.000 — é\n"}}).ok());
  // Text goes out as its UTF-8 bytes, and the content's own newline stays in front of the three
  // added line feeds.
  EXPECT_EQ(printer.job(3), "\x1B\x40Rp 15.000 \xE2\x80\x94 \xC3\xA9\n\x0A\x0A\x0A\x1D\x56\x00"s);
  auto image = c.run("print_receipt_image",
                     {{"printer", kEmulator}, {"dataBase64", base64_encode(write_png(grey_picture(16, 4, 64)))}});
  ASSERT_TRUE(image.ok()) << image.error();
  // 16 pixels make 2 bytes a row, and there are 4 rows, both written low byte first: 02 00 and 04
  // 00. All 64 pixels are dark, hence 2 x 4 = 8 bytes of FF.
  EXPECT_EQ(printer.job(4),
            "\x1B\x40\x1D\x76\x30\x00\x02\x00\x04\x00"s + std::string(8, '\xFF') + "\x0A\x0A\x0A\x1D\x56\x00"s);
}

TEST(EmulatorRoute, FailsClearlyAndSendsNothingForBadInput) {
  testing::TcpListener printer(9100);
  Commands c;
  for (const char* blank : {"", "   ", "\t"}) {
    EXPECT_EQ(c.run("print_receipt", {{"printer", blank}, {"content", "x"}}).error(), "Printer belum dipilih.");
    EXPECT_EQ(c.run("open_cash_drawer", {{"printer", blank}}).error(), "Printer belum dipilih.");
  }
  // The image is checked before the printer name, and a bad one sends nothing.
  EXPECT_EQ(c.run("print_receipt_image", {{"printer", ""}, {"dataBase64", "not base64"}}).error(),
            "Data gambar struk tidak valid.");
  // This picture decodes well but has no dark pixel, so it is refused as empty even though the
  // printer name is good.
  EXPECT_EQ(c.run("print_receipt_image",
                  {{"printer", kEmulator}, {"dataBase64", base64_encode(write_png(grey_picture(8, 8, 0)))}})
                .error(),
            "Hasil render gambar struk kosong.");
  EXPECT_EQ(
      c.run("print_receipt_image", {{"printer", ""}, {"dataBase64", base64_encode(write_png(grey_picture(8, 8, 64)))}})
          .error(),
      "Printer belum dipilih.");
  // The bridge refuses the key in another capitalisation.
  CommandTable table = build_command_table();
  // Asked of the table itself, since run() would unwrap the refusal.
  EXPECT_TRUE(!
      table.prepare("print_receipt_image", {{"printer", kEmulator}, {"database64", "x"}}, true).ok());
  // Gives a connection made by mistake time to reach the listener before the jobs are counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(printer.jobs(), 0u);
}

TEST(EmulatorRoute, APrinterThatHangsUpMidJobIsReported) {
  // Takes the first bytes, then resets: a large job cannot be written whole.
  int fd = listen_on_printer_port();
  ASSERT_GE(fd, 0);
  std::thread rude([fd] {
    int c = accept(fd, nullptr, nullptr);
    char first[65536];
    ssize_t got = 0;
    // One read may return only part of the data, so the loop goes on until 64 KiB are in or the
    // stream ends.
    while (got < static_cast<ssize_t>(sizeof first)) {
      ssize_t n = read(c, first + got, sizeof first - static_cast<size_t>(got));
      if (n <= 0) break;
      got += n;
    }
    linger hard{1, 0};  // reset, not a polite close
    setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(c);
  });
  Commands c;
  // 16 MiB against the 64 KiB the peer reads: the reset comes while most of the job is still
  // unsent.
  auto r = c.run("print_receipt", {{"printer", kEmulator}, {"content", std::string(16 << 20, 'x')}});
  // Joined before any ASSERT can leave the test, because destroying a thread that is still
  // joinable ends the whole process.
  rude.join();
  close(fd);
  ASSERT_FALSE(r.ok());
  // Only the prefix is compared; what follows depends on how the system reports the broken
  // connection.
  EXPECT_EQ(r.error().rfind("Gagal mengirim ke emulator: ", 0), 0u) << r.error();
}

TEST(EmulatorRoute, APrinterThatNeverReadsIsGivenUp) {
  // Accepts and then takes nothing: once the socket buffers are full, the
  // send waits; either limit ends it with the route's text.
  int fd = listen_on_printer_port(4096);
  ASSERT_GE(fd, 0);
  // Nothing here calls accept: the kernel completes the connections from the listen backlog, so
  // the sender connects normally and then finds nobody reading.
  const std::string job(32 << 20, 'x');
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    SendLimits limits;
  };
  // Each case leaves one limit in reach. At 960 bytes a second the 32 MiB job is allowed over 19
  // hours, so only the 1 s silence can end it. At 2^40 bytes a second the size adds almost
  // nothing, so the 1 s base ends it long before 60 s of silence.
  const Case cases[] = {
      {"silent for 1 s", {1s, 10s, 960}},
      {"whole transfer over 1 s", {60s, 1s, std::size_t{1} << 40}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(send_to_printer(kEmulator, job, c.limits).error(), "Gagal mengirim ke emulator: Connection timed out")
        << c.name;
  }
  close(fd);
  // The defaults: 20 s of silence; 10 s plus twice the 9600-baud time.
  EXPECT_EQ(SendLimits{}.silence, 20s);
  // 2,160,010 bytes at 960 a second take 2250.0104 s; doubled, that is 4500.0208 s, cut to
  // 4,500,020 ms.
  EXPECT_EQ(SendLimits{}.transfer_time(2'160'010), 10s + 4500020ms);
}

TEST(EmulatorRoute, NothingListeningFailsWithinTheLimit) {
  // No listener is opened here, so a real emulator running on this machine would take the job and
  // fail the test.
  Commands c;
  auto start = std::chrono::steady_clock::now();
  auto r = c.run("open_cash_drawer", {{"printer", kEmulator}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3500));
  EXPECT_EQ(r.error().rfind("Emulator ESC/POS belum berjalan: ", 0), 0u) << r.error();
}

TEST(ReceiptRaster, HeaderRowsAndPaddingFollowThePictureSize) {
  // 384 pixels are 48 bytes a row (0x30), and 10 rows make 480 bytes. The third argument darkens
  // every pixel, so every byte is FF.
  std::string job = job_of(grey_picture(384, 10, 384 * 10));
  ASSERT_EQ(job.size(), 10u + 480u + 6u) << job.substr(0, 60);
  EXPECT_EQ(job.substr(0, 10), "\x1B\x40\x1D\x76\x30\x00\x30\x00\x0A\x00"s);
  EXPECT_EQ(raster_of(job), std::string(480, '\xFF'));
  EXPECT_EQ(job.substr(job.size() - 6), "\x0A\x0A\x0A\x1D\x56\x00"s);

  // One pixel more needs a 49th byte (0x31). It holds that pixel in its top bit and seven white
  // padding bits, hence 0x80 at the end of each row.
  job = job_of(grey_picture(385, 10, 385 * 10));
  EXPECT_EQ(job.substr(6, 4), "\x31\x00\x0A\x00"s);
  std::string rows = raster_of(job);
  ASSERT_EQ(rows.size(), 490u);
  for (int r = 0; r < 10; ++r) EXPECT_EQ(static_cast<unsigned char>(rows[r * 49 + 48]), 0x80u);

  // 1024 pixels, or 128 bytes (0x80), is the widest row accepted; 1025 is refused.
  EXPECT_EQ(job_of(grey_picture(1024, 2, 64)).substr(6, 4), "\x80\x00\x02\x00"s);
  EXPECT_EQ(job_of(grey_picture(1025, 2, 64)), "FAIL Ukuran gambar struk tidak didukung: 1025x2.");
  std::string tall = job_of(grey_picture(8, 30000, 64));
  // 30000 is 0x7530, sent low byte first as 30 75. It is also the greatest height accepted.
  EXPECT_EQ(tall.substr(6, 4), "\x01\x00\x30\x75"s);
  EXPECT_EQ(tall.size(), 10u + 30000u + 6u);
  EXPECT_EQ(job_of(grey_picture(8, 30001, 64)), "FAIL Ukuran gambar struk tidak didukung: 8x30001.");
}

TEST(ReceiptRaster, EmptinessTestCountsPixelsDarkerThan220) {
  EXPECT_EQ(job_of(grey_picture(64, 8, 0)), "FAIL Hasil render gambar struk kosong.");
  // The smallest count that passes is 32 dark pixels: 31 are refused here and 32 accepted below. A
  // pixel of exactly 220 does not count, however many there are.
  EXPECT_EQ(job_of(grey_picture(64, 8, 31)), "FAIL Hasil render gambar struk kosong.");
  EXPECT_EQ(job_of(grey_picture(64, 8, 500, 220)), "FAIL Hasil render gambar struk kosong.");
  EXPECT_NE(job_of(grey_picture(64, 8, 32)).rfind("FAIL", 0), 0u);
  // Grey 180..219 passes the test but prints nothing: a blank strip.
  std::string blank = job_of(grey_picture(64, 8, 64, 200));
  EXPECT_EQ(raster_of(blank), std::string(64, '\0'));
  // The print threshold lies between 179, which gives a dot, and 180, which does not.
  std::string edge = job_of(grey_picture(8, 8, 64, 179));
  EXPECT_EQ(raster_of(edge), std::string(8, '\xFF'));
  EXPECT_EQ(raster_of(job_of(grey_picture(8, 8, 64, 180))), std::string(8, '\0'));
}

// First byte of the raster for a one-row picture whose first 8 pixels are given.
unsigned first_byte(const PngPicture& picture) {
  std::string job = job_of(picture);
  // No byte can equal 0xFFFF, so a failed job never matches an expected value by accident.
  if (job.rfind("FAIL", 0) == 0) return 0xFFFF;
  return static_cast<unsigned char>(job[10]);
}

TEST(ReceiptRaster, EveryColourTypeAndDepthBecomesBt709Grey) {
  // 40 pixels a row: the first 8 under test, the rest black for the emptiness test.
  auto one_row = [](int color_type, int depth, std::vector<std::vector<std::uint16_t>> first8,
                    bool interlaced = false) {
    PngPicture s;
    // The 32 pixels after the first 8 are black, which is just the number the emptiness test asks
    // for, so the row passes whatever the tested pixels are.
    s.width = 40;
    s.height = 1;
    s.color_type = color_type;
    s.bit_depth = depth;
    s.interlaced = interlaced;
    const int ch = testing::channels_of(color_type);
    for (std::uint32_t x = 0; x < 40; ++x) {
      for (int c = 0; c < ch; ++c) {
        bool alpha = (color_type == 4 || color_type == 6) && c == ch - 1;
        // A shorter list repeats across the 8 pixels: two entries alternate, so a printing one
        // followed by a blank one gives 10101010.
        s.samples.push_back(x < 8 ? first8[x % first8.size()][c] : (alpha ? 0 : 0));
      }
    }
    return s;
  };
  // RGB 8-bit: (190,175,170) is grey 178 and prints; (200,180,170) is 184 and does not;
  // pure red 54 and pure blue 18 print; white, green (182) and yellow (237) do not.
  EXPECT_EQ(first_byte(one_row(2, 8,
                               {{190, 175, 170},
                                {200, 180, 170},
                                {255, 0, 0},
                                {0, 0, 255},
                                {255, 255, 255},
                                {0, 255, 0},
                                {255, 255, 0},
                                {0, 0, 0}})),
            0b10110001u);
  EXPECT_EQ(first_byte(one_row(2, 8, {{190, 175, 170}, {200, 180, 170}}, true)), 0b10101010u);  // interlaced
  // 16-bit grey: 45999 -> 179 prints, 46260 -> 180 does not.
  EXPECT_EQ(first_byte(one_row(0, 16, {{45999}, {46260}})), 0b10101010u);
  // 16-bit RGBA, fully transparent black prints black (alpha ignored).
  EXPECT_EQ(first_byte(one_row(6, 16, {{0, 0, 0, 0}, {65535, 65535, 65535, 0}})), 0b10101010u);
  // 8-bit grey+alpha and 1-bit grey.
  EXPECT_EQ(first_byte(one_row(4, 8, {{0, 0}, {255, 255}})), 0b10101010u);
  EXPECT_EQ(first_byte(one_row(0, 1, {{0}, {1}})), 0b10101010u);
  // Palette of 2 bits with transparency: entries 0 black (transparent), 1 white, 2 grey 179, 3 grey 180.
  PngPicture palette = one_row(3, 2, {{0}, {1}, {2}, {3}});
  // The samples above are indices into this table, so the grey comes from the entry and not from
  // the sample.
  palette.palette = {{{0, 0, 0}}, {{255, 255, 255}}, {{179, 179, 179}}, {{180, 180, 180}}};
  // Shorter than the palette on purpose: PNG treats entries without an alpha value as opaque.
  palette.palette_alpha = {0, 255};
  EXPECT_EQ(first_byte(palette), 0b10101010u);
}

TEST(ReceiptRaster, InterlacedAndGreyPicturesPrintAsTheirPlainRgbTwins) {
  const auto picture = [](int color_type, int depth, bool interlaced) {
    PngPicture p;
    // Neither 37 nor 23 is a multiple of 8, so rows need padding (5 bytes with 3 spare bits) and
    // the interlace passes end unevenly.
    p.width = 37;
    p.height = 23;
    p.color_type = color_type;
    p.bit_depth = depth;
    p.interlaced = interlaced;
    const std::uint16_t top = depth == 16 ? 65535 : 255;
    for (std::uint32_t i = 0; i < 37 * 23; ++i) {
      // 7919 is not a multiple of 3, so every third pixel is black. As 37 leaves 1 when divided by
      // 3, the pattern shifts from row to row and a misplaced pixel shows.
      std::uint16_t v = (i * 7919) % 3 == 0 ? 0 : top;  // scattered ink
      p.samples.insert(p.samples.end(), static_cast<std::size_t>(testing::channels_of(color_type)), v);
    }
    return p;
  };
  const std::string expected = job_of(picture(2, 8, false));
  // Without this check, pictures that all failed with the same text would count as equal.
  ASSERT_NE(expected.rfind("FAIL", 0), 0u) << expected;
  struct Case {
    int color_type, depth;
    bool interlaced;
  };
  for (const Case c : {Case{2, 8, true}, Case{2, 16, false}, Case{2, 16, true}, Case{0, 8, false}, Case{0, 8, true}}) {
    EXPECT_EQ(job_of(picture(c.color_type, c.depth, c.interlaced)), expected)
        << c.color_type << "/" << c.depth << (c.interlaced ? " interlaced" : "");
  }
}

TEST(ReceiptRaster, RefusesWhatIsNotABase64Png) {
  const std::string png = base64_encode(write_png(grey_picture(8, 8, 64)));
  EXPECT_NE(failure_of(png), "Data gambar struk tidak valid.");
  EXPECT_EQ(failure_of("data:image/png;base64," + png), "<printed>");
  EXPECT_EQ(failure_of(png.substr(0, 20) + "\n" + png.substr(20)), "Data gambar struk tidak valid.");
  std::string unpadded = png;
  while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
  // Whether the text ends in = depends on the PNG's length, so the case is tried only when there
  // was padding to remove.
  if (unpadded != png) {
    EXPECT_EQ(failure_of(unpadded), "Data gambar struk tidak valid.");
  }
  EXPECT_EQ(failure_of(" " + png), "Data gambar struk tidak valid.");

  // Valid base64 of something that is not a PNG: it passes the first check and fails on reading,
  // with the other message.
  const std::string jpeg = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9"s;
  EXPECT_EQ(failure_of(base64_encode(jpeg)).rfind("Gagal membaca gambar struk: ", 0), 0u);
  std::string whole = write_png(grey_picture(64, 64, 64));
  EXPECT_EQ(failure_of(base64_encode(whole.substr(0, whole.size() - 30))).rfind("Gagal membaca gambar struk: ", 0), 0u);

  // Every chunk's checksum counts, the last IDAT's and IEND's too.
  for (std::size_t from_end : {16u, 4u}) {
    std::string bad_crc = whole;
    // The closing IEND chunk is 12 bytes: length, type and checksum, 4 each. So 4 from the end is
    // its checksum, and 16 from the end is the checksum of the chunk before it.
    bad_crc[bad_crc.size() - from_end] ^= 0x01;
    EXPECT_EQ(failure_of(base64_encode(bad_crc)).rfind("Gagal membaca gambar struk: ", 0), 0u) << from_end;
  }

  // A header claiming a giant picture is refused before any decoding.
  std::string bomb = write_png(grey_picture(8, 8, 64));
  // Width and height start at byte 16, after the 8-byte signature and the header chunk's length
  // and type.
  bomb.replace(16, 8, "\x00\x01\x86\xA0\x00\x01\x86\xA0"s);  // 100000 x 100000
  // The checksum covers the chunk's type and data, 4 + 13 = 17 bytes from byte 12. It is
  // recomputed and stored at byte 29, high byte first, so that the size is the reason for the
  // refusal and not a bad checksum.
  const std::string crc_input = bomb.substr(12, 17);
  const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(crc_input.data()), 17));
  for (int i = 0; i < 4; ++i) bomb[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
  EXPECT_EQ(failure_of(base64_encode(bomb)), "Ukuran gambar struk tidak didukung: 100000x100000.");

  // Length limit: exactly 33,554,432 characters pass the first check.
  EXPECT_EQ(failure_of(std::string(kMaxReceiptBase64 + 1, 'A')), "Data gambar struk terlalu besar.");
  // The limit is a multiple of 4, so this is well-formed base64. It decodes to zero bytes, which
  // are no PNG, so the failure comes from the reader and not from the length check.
  EXPECT_EQ(failure_of(std::string(kMaxReceiptBase64, 'A')).rfind("Gagal membaca gambar struk: ", 0), 0u);
}

}  // namespace
}  // namespace sarivo
