/*
 * Finds the major version by narrowing a view of the text step by step, so nothing is copied
 * before the number is parsed.
 */
#include "shells/bash_version.hpp"

#include <charconv>

#include "base/trim.hpp"

namespace marlinth::shells {

std::optional<uint32_t> bash_major_version(std::string_view version_text) {
  constexpr std::string_view kWord = "version ";
  const size_t found = version_text.find(kWord);
  if (found == std::string_view::npos) return std::nullopt;
  std::string_view piece = version_text.substr(found + kWord.size());
  piece = piece.substr(0, piece.find(kWord));
  piece = piece.substr(0, piece.find('.'));
  piece = base::trim_white_space(piece);
  if (piece.starts_with('+')) piece.remove_prefix(1);
  // The digit check turns away a second sign, as in "++5", and an empty piece.
  if (piece.empty() || piece.front() < '0' || piece.front() > '9') return std::nullopt;
  uint32_t major = 0;
  auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), major);
  // Digits must fill the whole piece: "5x" gives none, and so does a number above 32 bits.
  if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return major;
}

}  // namespace marlinth::shells
