/*
 * These tests pin three rules on strings: the content type picked from a path's extension, whether
 * an address belongs to an origin, and which dev server addresses are accepted and cut down to
 * their origin.
 */
#include "app/assets.h"

#include <gtest/gtest.h>

namespace sarivo {
namespace {

TEST(Assets, ContentTypes) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/index-1.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/a.css"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("/x.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("/unknown"), "application/octet-stream");
}

TEST(Assets, SameOriginNeedsABoundaryAfterTheOrigin) {
  EXPECT_TRUE(same_origin("sarivo-app://localhost/index.html", kAppOrigin));
  EXPECT_TRUE(same_origin("sarivo-app://localhost", kAppOrigin));
  // The whole origin is a prefix of this address, so only the character after it, a dot, tells the
  // two apart.
  EXPECT_FALSE(same_origin("sarivo-app://localhost.evil.com/", kAppOrigin));
  EXPECT_FALSE(same_origin("https://example.com/", kAppOrigin));
  EXPECT_FALSE(same_origin("", kAppOrigin));
}

TEST(Assets, DevServerMustBeLoopback) {
  EXPECT_EQ(dev_server_origin("http://localhost:5173/"), "http://localhost:5173");
  EXPECT_EQ(dev_server_origin("http://127.0.0.1:5173"), "http://127.0.0.1:5173");
  EXPECT_EQ(dev_server_origin("http://[::1]:5173/x"), "http://[::1]:5173");
  EXPECT_EQ(dev_server_origin("http://example.com:5173/"), "");
  // What stands before the @ is user information; the host here is example.com, not localhost.
  EXPECT_EQ(dev_server_origin("http://localhost@example.com/"), "");
  EXPECT_EQ(dev_server_origin("file:///tmp/index.html"), "");
  // The page a browser loads from it is http://localhost:5173/x.
  EXPECT_EQ(dev_server_origin("http://localhost:5173\\x"), "http://localhost:5173");
}

}  // namespace
}  // namespace sarivo
