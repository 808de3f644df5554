/*
 * Walks the words once, left to right, filling one ServeArgs and returning an error text at the
 * first word it can't take. A word is a bare flag, an option that takes the next word as its
 * value, or the `--` that hands the rest to the program. Only the id is parsed and required; the
 * other values stay as given, and a repeated option keeps its last value.
 */
#include "standin_args.hpp"

namespace marlinth::testing {

std::expected<ServeArgs, std::string> parse_serve_args(std::span<const std::string_view> args) {
  if (args.empty() || args.front() != "serve") return std::unexpected("only serve is supported");
  ServeArgs out;
  bool have_id = false;
  for (size_t i = 1; i < args.size(); ++i) {
    std::string_view word = args[i];
    // `serve --id X -- bash -l` gives program "bash" and args {"-l"}; leaving the loop here still
    // reaches the check for the id.
    if (word == "--") {
      if (i + 1 >= args.size()) return std::unexpected("-- needs a program");
      out.program = std::string(args[i + 1]);
      for (size_t j = i + 2; j < args.size(); ++j) out.args.emplace_back(args[j]);
      break;
    }
    if (word == "--shell-integration") {
      out.shell_integration = true;
      continue;
    }
    // Tested before the name is looked at, so an unknown last word is reported as needing a value.
    if (i + 1 >= args.size()) return std::unexpected(std::string(word) + " needs a value");
    std::string value(args[++i]);
    if (word == "--id") {
      auto id = ipc::parse_session_id(value);
      if (!id) return std::unexpected("bad --id " + value);
      out.id = *id;
      have_id = true;
    } else if (word == "--rows") {
      out.rows = value;
    } else if (word == "--cols") {
      out.cols = value;
    } else if (word == "--cell") {
      out.cell = value;
    } else if (word == "--cwd") {
      out.cwd = value;
    } else if (word == "--term") {
      out.term = value;
    } else if (word == "--shell-id") {
      out.shell_id = value;
    } else if (word == "--init") {
      out.init = value;
    } else if (word == "--cmd-clink") {
      out.cmd_clink = value;
    } else if (word == "--from") {
      out.from = value;
    } else {
      return std::unexpected("unknown option " + std::string(word));
    }
  }
  if (!have_id) return std::unexpected("--id is missing");
  return out;
}

}  // namespace marlinth::testing
