/*
 * Makes a temporary folder and undoes a test's environment changes when it ends. set_env notes the
 * value it finds in saved_ before changing it; the destructor puts those values back and then
 * deletes the folder.
 */
#include "isolated_folder.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "wait_until.hpp"

namespace marlinth::test_support {

IsolatedFolder::IsolatedFolder(std::string pattern, const std::vector<std::string>& subfolders) {
  // mkdtemp writes the final name over the X's in this buffer, so the pattern is taken by value
  // and then becomes root_.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = std::move(pattern);
  for (const std::string& folder : subfolders) {
    std::filesystem::create_directory(root_ + "/" + folder);
    ::chmod((root_ + "/" + folder).c_str(), 0700);
  }
}

IsolatedFolder::~IsolatedFolder() {
  // Going backwards matters when a name is set twice: an unset A set to 1 and then 2 saves none
  // and 1, so A returns to 1 and is then unset.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
  // A session host that is just ending may still write its log, which makes
  // a removal fail halfway: remove again until the folder is gone.
  std::error_code ignored;
  // The result is ignored: after ten seconds the destructor gives up silently.
  wait_until(
      [&] {
        std::filesystem::remove_all(root_, ignored);
        return !std::filesystem::exists(root_, ignored);
      },
      std::chrono::seconds(10), std::chrono::milliseconds(100));
}

void IsolatedFolder::set_env(const std::string& name, const std::optional<std::string>& value) {
  const char* old = std::getenv(name.c_str());
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace marlinth::test_support
