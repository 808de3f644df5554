/*
 * Has a python3 child parse TOML files and print each as JSON, then collects the answers. They are
 * matched to the paths by position alone, so the script has to print exactly one line a file.
 */
#include "tomllib_read.hpp"

#include <stdexcept>

#include "child_process.hpp"

namespace marlinth::test_support {
namespace {

// json.dumps escapes line breaks inside strings, which keeps a document on one line. Only a TOML
// syntax error is turned into an answer: a file that cannot be opened, or a date, which JSON
// cannot carry, ends the script and makes tomllib_read throw.
constexpr const char* kTomllibScript = R"(
import json, math, sys, tomllib
sys.setrecursionlimit(100000)
def plain(v):
    if isinstance(v, float) and not math.isfinite(v):
        return "nan" if math.isnan(v) else ("inf" if v > 0 else "-inf")
    if isinstance(v, dict):
        return {k: plain(x) for k, x in v.items()}
    if isinstance(v, list):
        return [plain(x) for x in v]
    return v
for path in sys.argv[1:]:
    try:
        with open(path, "rb") as f:
            print(json.dumps(plain(tomllib.load(f))), flush=True)
    except tomllib.TOMLDecodeError as e:
        print(json.dumps({"tomllib refused": str(e)}), flush=True)
)";

}  // namespace

std::vector<nlohmann::json> tomllib_read(const std::vector<std::string>& paths) {
  std::vector<std::string> args{"-c", kTomllibScript};
  args.insert(args.end(), paths.begin(), paths.end());
  // With standard error inherited, a Python traceback shows up in the test's own output.
  ChildProcess python("/usr/bin/python3", args, {}, ChildProcess::Stderr::Inherit);
  std::vector<nlohmann::json> read;
  for (const std::string& path : paths) {
    auto line = python.read_line();
    if (!line) throw std::runtime_error("python3 gave no answer for " + path);
    read.push_back(nlohmann::json::parse(*line));
  }
  if (python.wait_exit() != 0) throw std::runtime_error("python3 failed");
  return read;
}

}  // namespace marlinth::test_support
