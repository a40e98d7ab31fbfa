// Writes each fuzz target's seeds into DIR/<target>/: valid inputs of the
// kind each parser reads, for the fuzzer to start from.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../png_writer.h"
#include "fuzz_keys.h"
#include "services/minisign.h"

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

void write_seeds(const fs::path& root, const std::string& target, const std::vector<std::string>& seeds) {
  fs::create_directories(root / target);
  int n = 0;
  for (const std::string& s : seeds)
    std::ofstream(root / target / ("seed-" + std::to_string(n++)), std::ios::binary) << s;
}

std::vector<std::string> receipt_raster_seeds() {
  using namespace sarivo::testing;
  PngPicture grey = grey_picture(64, 8, 64);
  PngPicture interlaced = grey_picture(17, 9, 40);
  interlaced.interlaced = true;
  PngPicture rgba;
  rgba.width = 9;
  rgba.height = 5;
  rgba.color_type = 6;
  rgba.bit_depth = 16;
  rgba.samples.assign(9 * 5 * 4, 0);
  std::vector<std::string> out;
  // Leading mode byte 0: the rest are PNG bytes.
  for (const PngPicture& s : {grey, interlaced, rgba}) out.push_back(std::string(1, '\0') + write_png(s));
  return out;
}

std::vector<std::string> update_seeds() {
  using namespace sarivo;
  const std::string package = "sarivo-pos 2.0.0", legacy = "sarivo-pos 1.4.1 legacy";
  std::string signature =
      fuzzing::sign_file_base64(package, "timestamp:1765000000\tfile:sarivo-pos\tversion:2.0.0", false);
  std::string legacy_signature = fuzzing::sign_file_base64(legacy, "version:v1.4.1+build.7", true);
  // The seeds must verify, or the fuzzer starts outside the path that matters.
  if (!minisign_verify(package, signature, fuzzing::public_key_file_base64(), "2.0.0") ||
      !minisign_verify(legacy, legacy_signature, fuzzing::public_key_file_base64(), "v1.4.1+build.7")) {
    std::abort();
  }
  Json per_platform = {
      {"version", "2.0.0"},
      {"notes", "Perbaikan struk"},
      {"pub_date", "2026-12-01T00:00:00Z"},
      {"platforms",
       {{fuzzing::kPlatform, {{"url", "https://updates.example/sarivo-pos"}, {"signature", signature}}},
        {"windows-x86_64", {{"url", "x"}, {"signature", "y"}}}}}};
  Json flat = {{"version", "v1.4.1+build.7"}, {"url", "https://updates.example/p"}, {"signature", legacy_signature}};
  Json prerelease = {{"version", "1.4.0-beta.10"}, {"url", "https://u.example/p"}, {"signature", signature}};
  return {per_platform.dump() + '\0' + package, flat.dump(2) + '\0' + legacy, prerelease.dump() + '\0' + package,
          R"({"version":"2.0.0","platforms":{"other":{}}})"};
}

std::vector<std::string> escpos_seeds() {
  std::string text =
      "\x1B@\x1B\x61\x01TOKO SARIVO\n\x1B\x61\x00\x1B\x45\x01Total\x1B\x45\x00  Rp 102.500\n\x1D\x56\x41\x03";
  std::string raster = "\x1B@" + std::string("\x1Dv0\x00\x02\x00\x03\x00", 8) + std::string(6, '\xAA') + "\n\x1DV\x00";
  std::string drawer = std::string("\x1Bp\x00\x19\xFA", 5) + "\x1D!\x11" + "Kembalian\n";
  std::string truncated = std::string("\x1Dv0\x00\x30\x00\x40\x00", 8) + "\xFF\xFF";
  return {text, raster, drawer, truncated};
}

std::vector<std::string> store_form_seeds() {
  // Byte 0: content type (0 url-encoded, 1 JSON); byte 1: chunk size.
  return {std::string("\x00\x07", 2) + "amount=102500&paid_by=cash&note=Bu%20Ani&customer_id=7",
          std::string("\x00\x40", 2) +
              "items=%5B%7B%22product_id%22%3A12%2C%22quantity%22%3A%221.5%22%2C%22unit_price%22%3A25000%7D%5D"
              "&payments=%5B%7B%22amount%22%3A%2250000%22%7D%5D",
          std::string("\x01\x10", 2) + R"({"amount":"1000","note":null})",
          std::string("\x00\x01", 2) + "qty=0.001&id=-1&amount=1e3&amount=+5&x"};
}

std::string part(const std::string& name, const std::string& filename, const std::string& type) {
  return std::string(1, '\0') + name + '\x01' + filename + '\x01' + type + '\x01';
}
std::string chunk(const std::string& bytes) { return std::string(1, '\x01') + char(bytes.size()) + bytes; }

std::vector<std::string> store_multipart_seeds() {
  return {part("amount", "", "") + chunk("50000") + part("paid_by", "", "") + chunk("transfer") +
              part("attachment", "bukti.png", "image/png") + chunk("\x89PNG\r\n\x1a\n") + chunk(std::string(40, 'x')),
          part("note", "", "") + chunk("a") + chunk("b") + part("note", "", "") + chunk("c"),
          chunk("orphan") + part("x", "", ""), part("a", "", "") + chunk("1") + "\x02"};
}

std::vector<std::string> bridge_seeds() {
  // Byte 0: bit 0 headless, bit 1 the full table.
  std::string echo =
      R"({"command":"echo","args":{"text":"a","count":3,"flag":true,"ratio":1.5,"items":[1,"x"],"record":{"k":null}}})";
  return {
      std::string(1, '\0') + echo,
      std::string(1, '\0') +
          R"({"command":"echo","args":{"text":"","count":4.0,"flag":false,"ratio":-2,"items":[],"record":{}}})",
      std::string(1, '\2') +
          R"({"command":"api_request","args":{"request":{"url":"https://toko.example/go-api/x","method":"POST","headers":{"Accept":"application/json"},"body":"a=1"}}})",
      std::string(1, '\2') +
          R"({"command":"api_multipart_request","args":{"request":{"url":"https://t.example/","headers":{},"fields":{"a":"1"},"files":[{"field":"f","name":"p.png","mime":"image/png","dataBase64":"AA=="}]}}})",
      std::string(1, '\3') + R"({"command":"sql_select","args":{"db":"sqlite:pos.db","query":"select 1","values":[]}})",
      std::string(1, '\2') + R"({"command":"updater_check","args":{"timeoutMs":1000,"headers":{}}})"};
}

std::vector<std::string> origin_seeds() {
  // Byte 0: bit 0 means a development server's address comes first, then a newline.
  return {std::string(1, '\0') + "sarivo-app://localhost/index.html?x#y",
          std::string(1, '\0') + "sarivo-app://localhost.evil/",
          std::string(1, '\0') + "about:blank",
          std::string(1, '\0') + "/assets/index-abc.js",
          std::string(1, '\1') + "http://localhost:5173/\nhttp://localhost:5173/src/main.tsx",
          std::string(1, '\1') + "https://[::1]:8443\nhttps://[::1]:8443#top",
          std::string(1, '\1') + "http://127.0.0.1:5173@evil.example/\nhttp://127.0.0.1:5173"};
}

}  // namespace

int main(int argc, char** argv) {
  fs::path root = argc > 1 ? argv[1] : ".";
  write_seeds(root, "receipt_raster", receipt_raster_seeds());
  write_seeds(root, "update", update_seeds());
  write_seeds(root, "escpos", escpos_seeds());
  write_seeds(root, "store_form", store_form_seeds());
  write_seeds(root, "store_multipart", store_multipart_seeds());
  write_seeds(root, "bridge", bridge_seeds());
  write_seeds(root, "origin", origin_seeds());
  return 0;
}
