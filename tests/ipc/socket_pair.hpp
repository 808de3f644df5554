/*
 * Connects both ends in the constructor: it listens first, then accepts on a second thread while
 * this one connects, as accept blocks until a client arrives.
 */
#pragma once
// A client connection and the server's accepted end, over a real socket in a
// private folder.

#include <future>
#include <optional>

#include <gtest/gtest.h>

#include "ipc/platform/connection.hpp"
#include "ipc/test_support.hpp"

namespace marlinth::ipc::testing {

struct SocketPair {
  // Declared first and so destroyed last, after both connections are gone.
  TempDir dir;
  std::optional<Connection> client;
  std::optional<Accepted> server;

  SocketPair() {
    auto listener = listen(endpoint_for_test(dir / "s.sock"));
    EXPECT_TRUE(listener.has_value());
    // Failures leave the ends empty, so tests check both before use.
    if (!listener) return;
    auto accepted = std::async(std::launch::async, [&] { return accept(*listener); });
    auto connected = connect_path(dir / "s.sock", ReadBuffering::Buffered);
    EXPECT_TRUE(connected.has_value()) << (connected ? "" : connected.error().text());
    auto got = accepted.get();
    EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().text());
    if (connected) client.emplace(std::move(*connected));
    if (got) server.emplace(std::move(*got));
  }
};

}  // namespace marlinth::ipc::testing
