// A receipt printer on a TCP port: decodes each ESC/POS job (one connection)
// and writes it as a raw .bin and a .png of what the paper would show.
//   sarivo-escpos-emulator [--port 9100] [--out DIR] [--jobs N]
#include <arpa/inet.h>
#include <cairo.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "escpos_decoder.h"

using sarivo::escpos::Block;

namespace {

constexpr int kDefaultPaperDots = 576;  // 80 mm paper
constexpr double kFontSize = 20;        // 48 monospace columns on 576 dots
constexpr int kLineHeight = 24;
constexpr int kMargin = 8;

// Used both to size the image and to step down it while drawing, so a height changed here must
// still fit what write_png draws for that kind.
int block_height(const Block& b) {
  switch (b.kind) {
    case Block::Kind::Text:
      return kLineHeight;
    case Block::Kind::Raster:
      return static_cast<int>(b.height);
    case Block::Kind::Cut:
      return 16;
    case Block::Kind::Drawer:
      return kLineHeight;
  }
  return 0;
}

// Draws the paper; returns why it could not (a picture taller than cairo's
// 32767 rows, say), empty when drawn.
std::string write_png(const sarivo::escpos::Job& job, const std::filesystem::path& file) {
  // The paper is 576 dots wide and grows only for a wider raster. Two text lines and a cut give a
  // height of 16 + 24 + 24 + 16 = 80.
  int width = kDefaultPaperDots;
  int height = 2 * kMargin;
  for (const Block& b : job.blocks) {
    if (b.kind == Block::Kind::Raster) width = std::max(width, static_cast<int>(b.width));
    height += block_height(b);
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, std::max(height, 1));
  // Cairo reports a failed create through the surface's status, not a null pointer, and even a
  // failed surface is given back with destroy.
  if (cairo_status_t status = cairo_surface_status(surface); status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::string("not drawn (") + std::to_string(width) + "x" + std::to_string(height) +
           "): " + cairo_status_to_string(status);
  }
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kFontSize);
  int y = kMargin;
  for (const Block& b : job.blocks) {
    switch (b.kind) {
      case Block::Kind::Text:
        cairo_set_source_rgb(cr, 0, 0, 0);
        // Text is placed by its baseline, 18 rows below the top of the line, which leaves 6 rows
        // for descenders.
        cairo_move_to(cr, 0, y + kLineHeight - 6);
        cairo_show_text(cr, b.text.c_str());
        break;
      case Block::Kind::Raster: {
        // The dots are written straight into the pixel memory, so cairo must finish its pending
        // drawing first and be told of the change afterwards with mark_dirty.
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        std::uint32_t row_bytes = b.width / 8;
        for (std::uint32_t r = 0; r < b.height; ++r) {
          // The stride is in bytes, so the row address is worked out on the byte pointer before
          // the cast to 32-bit pixels.
          auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y + r) * stride);
          for (std::uint32_t x = 0; x < b.width; ++x) {
            // The leftmost dot is the highest bit: x = 10 reads byte 1 of the row with mask 0x20.
            // The index stays in range because decode sizes bits to exactly row bytes times rows.
            bool dot = b.bits[r * row_bytes + x / 8] & (0x80u >> (x % 8));
            row[x] = dot ? 0xFF000000u : 0xFFFFFFFFu;
          }
        }
        cairo_surface_mark_dirty(surface);
        break;
      }
      case Block::Kind::Cut: {
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        double dash = 6;
        cairo_set_dash(cr, &dash, 1, 0);
        cairo_move_to(cr, 0, y + 8.5);
        cairo_line_to(cr, width, y + 8.5);
        cairo_stroke(cr);
        // The dash pattern belongs to the context, so it is cleared to keep it from later strokes.
        cairo_set_dash(cr, nullptr, 0, 0);
        break;
      }
      case Block::Kind::Drawer:
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        cairo_move_to(cr, 0, y + kLineHeight - 6);
        cairo_show_text(cr, "[laci kas dibuka]");
        break;
    }
    y += block_height(b);
  }
  cairo_destroy(cr);
  cairo_surface_write_to_png(surface, file.c_str());
  cairo_surface_destroy(surface);
  return {};
}

int usage() {
  std::cerr << "usage: sarivo-escpos-emulator [--port 9100] [--out DIR] [--jobs N]\n";
  // Returned by main as the exit status, which tells bad arguments (2) from a socket failure (1).
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 9100;
  // Negative means no limit; 0 ends the program without accepting a job.
  long max_jobs = -1;
  std::filesystem::path out = "escpos-out";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Every option takes a value, so an argument in last place is an error whatever it is.
    if (i + 1 >= argc) return usage();
    if (a == "--port") {
      port = std::atoi(argv[++i]);
    } else if (a == "--out") {
      out = argv[++i];
    } else if (a == "--jobs") {
      max_jobs = std::atol(argv[++i]);
    } else {
      return usage();
    }
  }
  std::filesystem::create_directories(out);

  int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  // Lets a restarted emulator bind the port while old connections still linger in TIME_WAIT.
  setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(server, 8) != 0) {
    std::cerr << "cannot listen on 127.0.0.1:" << port << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  // Printed only once listen has succeeded and flushed by endl, so a script can wait for this line
  // before it connects.
  std::cout << "listening 127.0.0.1:" << port << ", jobs in " << std::filesystem::absolute(out).string() << std::endl;

  // Jobs are handled one at a time; later senders wait in the listen queue.
  for (long n = 1; max_jobs < 0 || n <= max_jobs; ++n) {
    int client = accept(server, nullptr, nullptr);
    if (client < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    // A sender that stalls must not hold the printer forever.
    timeval idle{10, 0};
    // The limit applies to each read, not to the whole job. After 10 idle seconds read fails, the
    // loop ends, and what has arrived is handled as the job. Otherwise the job ends when the
    // sender closes its side.
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    std::string data;
    char buffer[65536];
    ssize_t got;
    while ((got = read(client, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<size_t>(got));
    close(client);

    char name[32];
    // Numbers restart at 1 with each run, so a second run into the same directory overwrites
    // job-0001 and onwards.
    std::snprintf(name, sizeof name, "job-%04ld", n);
    // The raw bytes are written before decoding, and the temporary stream closes at the end of
    // this statement.
    std::ofstream(out / (std::string(name) + ".bin"), std::ios::binary) << data;
    sarivo::escpos::Job job = sarivo::escpos::decode(data);
    // A job that stopped on an error is still drawn, with the blocks decoded before it.
    std::string drawn = write_png(job, out / (std::string(name) + ".png"));
    std::cout << name << ": " << sarivo::escpos::summary(job) << (drawn.empty() ? "" : ", " + drawn) << std::endl;
  }
  close(server);
  return 0;
}
