/*
 * Fixes the exact words an IpcError gives: text() for the message, cause() for the error beneath
 * it, if there is one, and diagnostic() for the form that shows kind and fields. It also checks
 * the chain printed after to_error(). The system error numbers and their texts are those of Linux.
 */
#include <string>

#include <gtest/gtest.h>

#include "ipc/ipc_error.hpp"

namespace marlinth::ipc {
namespace {

TEST(IpcError, TextsCausesAndDiagnostics) {
  struct Case {
    const char* what;
    IpcError error;
    std::string text;
    std::optional<std::string> cause;
    std::string diagnostic;
  };
  const IoError refused = IoError::os(ECONNREFUSED);
  // Only the codec and io cases have a cause, and in both the text already ends with the cause's
  // words. A closed connection comes from a frame error too, but has nothing beneath it to name.
  const Case cases[] = {
      {"bad instance", IpcError::bad_instance(),
       "MARLINTH_INSTANCE must be at most 16 letters, digits, '-' or '_'", std::nullopt,
       "BadInstance"},
      {"unsafe directory",
       IpcError::unsafe_directory("/run/user/1000/marlinth", UnsafeReason::OpenToOthers),
       "the runtime directory /run/user/1000/marlinth can't be used: other users can access it",
       std::nullopt,
       R"(UnsafeDirectory { path: "/run/user/1000/marlinth", reason: "other users can access it" })"},
      {"path too long", IpcError::path_too_long("/x.sock"), "the socket path /x.sock is too long",
       std::nullopt, R"(PathTooLong("/x.sock"))"},
      {"wrong user", IpcError::wrong_user(), "the other process belongs to another user",
       std::nullopt, "WrongUser"},
      {"incompatible", IpcError::incompatible("marlinth-app", 40, 50),
       "marlinth-app speaks protocol versions 40 to 50, but this build speaks 1 to 36; update the "
       "older one",
       std::nullopt, R"(Incompatible { peer: "marlinth-app", oldest: 40, newest: 50 })"},
      {"frame codec",
       IpcError::from_frame(FrameError::from_codec({codec::CodecErrorKind::InvalidBool})),
       "protocol message encoding failed: Found a bool that wasn't 0 or 1",
       "Found a bool that wasn't 0 or 1",
       "Frame(protocol message encoding failed: Found a bool that wasn't 0 or 1)"},
      {"frame closed", IpcError::from_frame(FrameError::closed()), "the connection was closed",
       std::nullopt, "Frame(the connection was closed)"},
      {"io", IpcError::io(IoContext::Connecting, refused),
       "connecting failed: Connection refused (os error 111)", "Connection refused (os error 111)",
       R"x(Io { context: "connecting failed", source: "Connection refused (os error 111)" })x"},
  };
  // `what` is printed on a mismatch, since the three checks share one line for all cases.
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.text(), c.text) << c.what;
    EXPECT_EQ(c.error.cause(), c.cause) << c.what;
    EXPECT_EQ(c.error.diagnostic(), c.diagnostic) << c.what;
  }
}

TEST(IpcError, ChainedForErrorPrinters) {
  // The text of an io error contains its cause, so the chain must give "Address already in use"
  // once and not repeat it after another colon.
  const auto io = IpcError::io(IoContext::Listening, IoError::os(EADDRINUSE)).to_error();
  EXPECT_EQ(io.chain(), "listening failed: Address already in use (os error 98)");
  EXPECT_EQ(IpcError::wrong_user().to_error().chain(), "the other process belongs to another user");
}

}  // namespace
}  // namespace marlinth::ipc
