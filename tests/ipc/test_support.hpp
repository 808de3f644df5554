#pragma once
// Small helpers of the transport tests: a private temporary folder, and
// bytes written as hex text.

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace marlinth::ipc::testing {

// A folder of its own under /tmp (mode 0700), removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = "/tmp/mrn-ipc-XXXXXX";
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// "01 24 0C" -> {0x01, 0x24, 0x0C}
inline std::vector<uint8_t> hex(std::string_view text) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : text) {
    if (c != ' ') digits += c;
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

inline std::vector<uint8_t> text(std::string_view chars) {
  return {chars.begin(), chars.end()};
}

inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::vector<uint8_t> concat(std::vector<uint8_t> a, std::string_view text) {
  a.insert(a.end(), text.begin(), text.end());
  return a;
}

// Runs a shell command line; gives its exit status.
inline int run_shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace marlinth::ipc::testing
