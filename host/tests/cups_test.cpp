// The spooler route against a private cupsd (with_cupsd.sh): a raw queue
// whose device is a TCP listener, as LAN thermal printers are set up.
#include <gtest/gtest.h>

#include "bridge/dispatch.h"
#include "commands/commands.h"
#include "png_writer.h"
#include "services/base64.h"
#include "services/sql_service.h"
#include "tcp_listener.h"

using namespace std::string_literals;

namespace sarivo {
namespace {

class Cups : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string add =
        "lpadmin -p Kasir_Raw -v socket://127.0.0.1:" + std::to_string(printer_.port()) + " -E -m raw 2>/dev/null";
    ASSERT_EQ(std::system(add.c_str()), 0);
  }
  void TearDown() override { std::system("lpadmin -x Kasir_Raw"); }

  CommandResult run(const std::string& command, const Json& args) {
    return run_command(table_.prepare(command, args, true).value(), ctx_);
  }

  testing::TcpListener printer_;
  CommandTable table_ = build_command_table();
  SqlService sql_{std::filesystem::temp_directory_path(), false};
  HostContext ctx_{sql_};
};

TEST_F(Cups, QueuesAreListedAfterTheEmulator) {
  EXPECT_EQ(run("list_printers", Json::object()).value(), (Json{"ESC/POS Emulator (127.0.0.1:9100)", "Kasir_Raw"}));
}

TEST_F(Cups, ARawQueueReceivesExactlyOurBytes) {
  Json content = std::string("Rp 15.000 \xE2\x80\x94 ABC\n");
  ASSERT_TRUE(run("print_receipt", {{"printer", "Kasir_Raw"}, {"content", content}}).ok());
  EXPECT_EQ(printer_.job(0), "\x1B\x40" + content.get<std::string>() + "\x0A\x0A\x0A\x1D\x56\x00"s);
  ASSERT_TRUE(run("open_cash_drawer", {{"printer", "Kasir_Raw"}}).ok());
  EXPECT_EQ(printer_.job(1), "\x1B\x70\x00\x19\xFA"s);
  auto png = testing::write_png(testing::grey_picture(16, 2, 32));
  ASSERT_TRUE(run("print_receipt_image", {{"printer", "Kasir_Raw"}, {"dataBase64", base64_encode(png)}}).ok());
  EXPECT_EQ(printer_.job(2), "\x1B\x40\x1D\x76\x30\x00\x02\x00\x02\x00\xFF\xFF\xFF\xFF\x0A\x0A\x0A\x1D\x56\x00"s);
}

TEST_F(Cups, UnknownQueueFailsWithCupsText) {
  auto r = run("print_receipt", {{"printer", "Tidak_Ada"}, {"content", "x"}});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("does not exist"), std::string::npos) << r.error();
  // The emulator name with extra spaces is just another (unknown) queue.
  EXPECT_FALSE(run("open_cash_drawer", {{"printer", " ESC/POS Emulator (127.0.0.1:9100)"}}).ok());
}

TEST(NoCups, ListingGivesTheEmulatorAloneAndPrintingSaysCups) {
  setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
  CommandTable table = build_command_table();
  SqlService sql{std::filesystem::temp_directory_path(), false};
  HostContext ctx{sql};
  auto run = [&](const std::string& c, const Json& a) {
    return run_command(table.prepare(c, a, true).value(), ctx);
  };
  EXPECT_EQ(run("list_printers", Json::object()).value(), (Json{"ESC/POS Emulator (127.0.0.1:9100)"}));
  auto r = run("print_receipt", {{"printer", "Kasir"}, {"content", "x"}});
  EXPECT_EQ(r.error().rfind("Gagal membuka spooler CUPS: ", 0), 0u) << r.error();
}

}  // namespace
}  // namespace sarivo
