#pragma once
// A private folder for one integration test and the environment changes that
// point the programs at it. The folder is made (each named subfolder 0700) at
// construction; at destruction every variable set through `set_env` gets its
// old value back, newest first, and the folder is removed.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace marlinth::test_support {

class IsolatedFolder {
 public:
  // `pattern` is a mkdtemp template such as "/tmp/mrn-cli-XXXXXX".
  IsolatedFolder(std::string pattern, const std::vector<std::string>& subfolders);
  ~IsolatedFolder();
  IsolatedFolder(const IsolatedFolder&) = delete;
  IsolatedFolder& operator=(const IsolatedFolder&) = delete;

  const std::string& root() const { return root_; }
  // Sets (or, with none, unsets) a variable of this process until destruction.
  void set_env(const std::string& name, const std::optional<std::string>& value);

 private:
  std::string root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace marlinth::test_support
