#pragma once
// What an attacker that may make requests can make a server hold: frames
// that are started and never finished, until the server's budget for
// unfinished frames is full to the byte; and what one that may not can make
// it keep: connections opened by the hundred, each with a frame started.
//
// The budget is filled as a program would that knows only how a server's
// buffer grows (doubling from kFrameGrowStep as the bytes arrive, the old
// and the new buffer both held while the bytes move over): frames of the
// largest size while the next growth still fits, then each half the size
// of the last, down to two of the first step's size. Every frame is sent
// just past the point where the server's buffer grows to its whole size,
// and the next one starts only once the server has read all of that, so no
// two buffers grow at once.

#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include "base/unique_fd.hpp"
#include "ipc/platform/connection.hpp"

namespace marlinth::test_support {

// The connections holding the frames, for as long as the test keeps them;
// the failure's text when a connection could not be made or the server
// closed one before its frame was in.
[[nodiscard]] std::expected<std::vector<ipc::Connection>, std::string> fill_frame_budget(
    const std::string& path, std::chrono::milliseconds patience);

// A connection that says hello, announces a 1 MiB request and sends the
// first 128 KiB of it, all without waiting for an answer (an attacker needs
// none); closed when the connect fails.
base::UniqueFd start_a_request(const std::string& path);

// Whether the server has closed a connection, whatever it sent first.
bool hung_up(const base::UniqueFd& connection);

}  // namespace marlinth::test_support
