/*
 * Collects bytes in pending_ until a line feed arrives, then hands out the line, or a TooLong
 * event if it outgrew the limit.
 */
#include "ai/mcp/line_reader.hpp"

namespace marlinth::ai::mcp {

void LineReader::feed(std::string_view bytes, const std::function<void(const LineEvent&)>& sink) {
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    // A line of exactly kMaxLineBytes is kept; one byte more drops it, including the part already
    // stored.
    if (!dropping_ && pending_.size() + piece.size() > kMaxLineBytes) {
      dropping_ = true;
      pending_.clear();
      pending_.shrink_to_fit();
    }
    if (!dropping_) pending_.append(piece);
    if (end == std::string_view::npos) return;
    if (dropping_) {
      sink(LineEvent{LineEvent::Kind::TooLong, {}});
      dropping_ = false;
    } else {
      // The event's view points into pending_, so the sink must copy whatever it keeps.
      sink(LineEvent{LineEvent::Kind::Line, pending_});
      pending_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
}

void LineReader::finish(const std::function<void(const LineEvent&)>& sink) {
  if (dropping_) {
    sink(LineEvent{LineEvent::Kind::TooLong, {}});
  } else if (!pending_.empty()) {
    sink(LineEvent{LineEvent::Kind::Line, pending_});
  }
  pending_.clear();
  dropping_ = false;
}

}  // namespace marlinth::ai::mcp
