/*
 * Turns the payloads of OSC 9, 99 and 777 into notices, progress reports and query replies. Each
 * number has its own syntax, but titles and bodies all end in `build_notice`, which cleans them
 * with `clean_text`. The caller's `pending` list is the one state kept between calls, and only OSC
 * 99 chunks touch it. `parse_notification` gives nothing for an OSC 99 query or for an OSC 9
 * payload with a numeric first field; those need `notification_query_reply` and
 * `parse_conemu_progress`.
 */
#include "core/notifications.hpp"

#include <algorithm>

#include "base/base64.hpp"
#include "base/trim.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace marlinth::core {
namespace {

// `clean_text` handles newline, tab and carriage return before it asks here, so those become
// spaces or stay while other control characters vanish. The ranges from U+200E on hold direction
// marks, overrides and isolates, which can reorder text on screen.
bool is_dropped(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

std::optional<Notice> build_notice(std::string_view title, std::string_view body) {
  Notice n{clean_text(title, kMaxNoticeTitleChars, NewlinePolicy::ToSpace),
           clean_text(body, kMaxNoticeBodyChars, NewlinePolicy::Keep)};
  if (n.title.empty() && n.body.empty()) return std::nullopt;
  return n;
}

// Splits at the first occurrence of `sep`: (before, after, found).
struct Split {
  std::string_view before, after;
  bool found;
};
// `found` tells "a" from "a=", which both give an empty `after`. The views point into `text` and
// are valid only as long as its bytes are.
Split split_once(std::string_view text, char sep) {
  const size_t at = text.find(sep);
  if (at == std::string_view::npos) return {text, {}, false};
  return {text.substr(0, at), text.substr(at + 1), true};
}

// "i=a:p=b" calls `fn` with (i, a) and (p, b). Empty metadata still calls it once, with an empty
// key, so callers must check the key.
template <typename Fn>
void for_each_item(std::string_view metadata, Fn&& fn) {
  while (true) {
    auto [item, rest, more] = split_once(metadata, ':');
    auto [key, value, has_value] = split_once(item, '=');
    fn(key, value, has_value);
    if (!more) break;
    metadata = rest;
  }
}

std::string first_chars(std::string_view text, size_t max_chars) {
  size_t pos = 0;
  for (size_t n = 0; n < max_chars && pos < text.size(); ++n) base::next_char(text, pos);
  return base::utf8_lossy(text.substr(0, pos));
}

// A chunk is checked and decoded before `pending` is touched, so a rejected one leaves the text
// gathered so far as it was. Chunks without an id share the empty id and therefore join each
// other.
std::optional<Notice> kitty_notification(std::vector<PendingNotice>& pending,
                                         std::string_view payload) {
  auto [metadata, data, has_data] = split_once(payload, ';');
  std::string id;
  bool done = true, base64 = false;
  std::string_view type = "title";
  for_each_item(metadata, [&](std::string_view key, std::string_view value, bool) {
    if (key.size() != 1) return;
    switch (key.front()) {
      case 'd':
        done = value != "0";
        break;
      case 'e':
        base64 = value == "1";
        break;
      case 'p':
        type = value;
        break;
      case 'i':
        id = first_chars(value, kMaxNoticeIdChars);
        break;
      default:
        break;
    }
  });
  if (type != "title" && type != "body") return std::nullopt;
  std::string text;
  if (base64) {
    auto decoded = base::base64_decode(data, base::Base64Rules::Lenient);
    if (!decoded) return std::nullopt;
    text = base::utf8_lossy(*decoded);
  } else {
    text = base::utf8_lossy(data);
  }

  PendingNotice entry{.id = id, .title = {}, .body = {}};
  // The entry is taken out of the list while it is worked on. An unfinished one goes back at the
  // end, so the front is the one extended longest ago and a continued entry never pushes out
  // another.
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    if (it->id == id) {
      entry = std::move(*it);
      pending.erase(it);
      break;
    }
  }
  std::string& target = type == "title" ? entry.title : entry.body;
  // A chunk that does not fit is skipped whole: with 8000 bytes held, 200 more would pass 8192 and
  // are dropped, but a later chunk of 100 is still added.
  if (target.size() + text.size() <= kMaxPendingText) target += text;

  if (!done) {
    if (pending.size() >= kMaxPendingNotices) pending.erase(pending.begin());
    pending.push_back(std::move(entry));
    return std::nullopt;
  }
  return build_notice(entry.title, entry.body);
}

// The range check after each digit keeps `value` within 32 bits, so the next multiplication cannot
// overflow 64 bits.
std::optional<uint32_t> percent_field(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

std::optional<Notice> parse_notification(std::vector<PendingNotice>& pending, uint16_t osc,
                                         std::string_view payload) {
  switch (osc) {
    case 777: {
      constexpr std::string_view kPrefix = "notify;";
      if (!payload.starts_with(kPrefix)) return std::nullopt;
      auto [title, body, found] = split_once(payload.substr(kPrefix.size()), ';');
      return build_notice(title, body);
    }
    case 9: {
      const std::string_view first = split_once(payload, ';').before;
      // "4;1;50" is refused here because its first field is all digits, while "12 files done" is
      // shown because the spaces and letters make it text.
      if (!first.empty() && first.find_first_not_of("0123456789") == std::string_view::npos) {
        return std::nullopt;
      }
      return build_notice({}, payload);
    }
    case 99:
      return kitty_notification(pending, payload);
    default:
      return std::nullopt;
  }
}

std::optional<Notice> notice(std::string_view title, std::string_view body) {
  return build_notice(title, body);
}

std::optional<std::string> notification_query_reply(uint16_t osc, std::string_view payload) {
  if (osc != 99) return std::nullopt;
  const size_t semicolon = payload.find(';');
  // A query carries no data: "i=a:p=?" and "i=a:p=?;" are answered, anything after the semicolon
  // means no reply.
  if (semicolon != std::string_view::npos && semicolon + 1 != payload.size()) return std::nullopt;
  const std::string_view metadata = payload.substr(0, semicolon);
  std::string id;
  bool query = false;
  for_each_item(metadata, [&](std::string_view key, std::string_view value, bool has_value) {
    if (!has_value || key.size() != 1) return;
    // The id is echoed inside an escape sequence, so it must be filtered: an ESC in it could end
    // the reply early.
    if (key == "i") id = filter_notice_id(value);
    if (key == "p" && value == "?") query = true;
  });
  if (!query) return std::nullopt;
  return "\x1b]99;i=" + id + ":p=?;a=focus:o=unfocused:p=title,body,?\x1b\\";
}

std::string clean_text(std::string_view text, size_t max_chars, NewlinePolicy newlines) {
  // Nearly every text is printable ASCII short enough to keep whole: nothing
  // in it is dropped, swapped or cut, so it is only trimmed. A flood of
  // notifications is cleaned at the rate the program writes them.
  const bool printable_ascii = text.size() <= max_chars && std::ranges::all_of(text, [](char c) {
                                 // Bytes of 0x80 and above fail this test whether `char` is signed
                                 // (negative) or unsigned (too large).
                                 return c >= 0x20 && c < 0x7F;
                               });
  if (printable_ascii) return std::string(base::trim_white_space(text));
  std::string out;
  out.reserve(std::min(text.size(), max_chars * 4));
  size_t kept = 0;
  for (size_t pos = 0; pos < text.size();) {
    // Tested only while input remains, so a text of exactly `max_chars` gets no ellipsis. With a
    // limit of 3, "a\tbcd" becomes "a b…"; the ellipsis comes on top of the limit, and dropped
    // characters do not count towards it.
    if (kept == max_chars) {
      out += "\u2026";
      break;
    }
    char32_t cp = base::next_char(text, pos);
    if (cp == U'\n') {
      cp = newlines == NewlinePolicy::Keep ? U'\n' : U' ';
    } else if (cp == U'\t' || cp == U'\r') {
      cp = U' ';
    } else if (is_dropped(cp)) {
      continue;
    }
    base::append_utf8(out, cp);
    ++kept;
  }
  return std::string(base::trim_white_space(out));
}

std::pair<std::string, uint64_t> clean_label(uint64_t block, std::string_view label) {
  return {clean_text(label, kMaxLabelChars, NewlinePolicy::ToSpace), block};
}

std::string filter_notice_id(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (out.size() == kMaxNoticeIdChars) break;
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '-' || c == '.' || c == '_';
    if (keep) out.push_back(c);
  }
  return out;
}

std::optional<std::optional<ProgressReport>> parse_conemu_progress(std::string_view payload) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t end = payload.find(';', start);
    fields.push_back(payload.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
    if (fields.size() == 3) break;  // later fields are ignored
  }
  if (fields.front() != "4") return std::nullopt;
  // A missing state counts as "0", so a bare "4" clears the progress.
  const std::string state =
      fields.size() > 1 ? std::string(base::trim_white_space(fields[1])) : "0";
  std::optional<uint8_t> percent;
  if (fields.size() > 2) {
    const std::string field = std::string(base::trim_white_space(fields[2]));
    // An unreadable percentage leaves `percent` empty without rejecting the report; "4;1;150"
    // gives 100.
    if (auto value = percent_field(field)) percent = static_cast<uint8_t>(std::min(*value, 100u));
  }
  using Result = std::optional<std::optional<ProgressReport>>;
  // The inner optional is spelled out because a plain `nullopt` would set the outer one and mean
  // "not a progress report".
  if (state.empty() || state == "0") return Result{std::optional<ProgressReport>{}};
  if (state == "1") return Result{ProgressReport{ProgressKind::Normal, percent}};
  if (state == "2") return Result{ProgressReport{ProgressKind::Error, percent}};
  if (state == "3") return Result{ProgressReport{ProgressKind::Indeterminate, std::nullopt}};
  if (state == "4") return Result{ProgressReport{ProgressKind::Paused, percent}};
  return std::nullopt;
}

}  // namespace marlinth::core
