#pragma once
// What a command that changes the settings file reports when it cannot: the
// edit refused the text, or the file could not be read or written.

#include <filesystem>
#include <string>
#include <variant>

#include "config/edit/edit.hpp"

namespace marlinth::config::edit {

struct SaveIoError {
  std::filesystem::path path;  // the settings file as the caller named it
  std::string source;          // the system's error text
};

struct SaveError {
  std::variant<EditError, SaveIoError> failure;

  // The edit's own message, or "can't write {path}: {source}" (the path
  // shown lossily as UTF-8).
  std::string message() const;
};

}  // namespace marlinth::config::edit
