// An agent's bytes at arbitrary splits: the first byte picks how the rest is
// cut into reads; every line goes through the message reader, and every
// answer written for it must be one line of valid JSON. The same bytes fed
// whole must give the same lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ai/mcp/json_rpc.hpp"
#include "ai/mcp/line_reader.hpp"

using namespace marlinth::ai::mcp;

namespace {

std::vector<std::string> lines_of(std::string_view input, size_t piece) {
  std::vector<std::string> lines;
  LineReader reader;
  const auto sink = [&](const LineEvent& event) {
    if (event.line.size() > kMaxLineBytes) std::abort();
    lines.push_back(event.kind == LineEvent::Kind::TooLong ? std::string("\0too long", 9)
                                                           : std::string(event.line));
  };
  while (!input.empty()) {
    const size_t take = std::min(piece, input.size());
    reader.feed(input.substr(0, take), sink);
    input.remove_prefix(take);
  }
  reader.finish(sink);
  return lines;
}

void check_answer(const std::string& line) {
  if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1) std::abort();
  if (Json::parse(line, nullptr, false).is_discarded()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 17;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto split = lines_of(input, piece);
  if (split != lines_of(input, input.size() + 1)) std::abort();
  for (const auto& line : split) {
    const Incoming message = read_message(line);
    if (const auto* malformed = std::get_if<Malformed>(&message)) {
      check_answer(error_line(malformed->id, malformed->error));
    } else if (const auto* request = std::get_if<Request>(&message)) {
      check_answer(result_line(request->id, request->params));
    }
  }
  return 0;
}
