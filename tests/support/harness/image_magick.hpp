#pragma once
// ImageMagick's convert, for tests that make their image files with it.

#include <unistd.h>

#include <string>

namespace marlinth::test_support {

// Debian's ImageMagick 6 installs its convert under this name too; a plain
// `convert` found first on PATH may be some other program.
inline std::string convert_program() {
  for (const char* name : {"/usr/bin/convert-im6.q16", "/usr/bin/convert"}) {
    if (::access(name, X_OK) == 0) return name;
  }
  return "convert";
}

}  // namespace marlinth::test_support
