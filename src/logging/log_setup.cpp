#include "logging/log_setup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include <fmt/format.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/sink.h>

#include "base/error.hpp"
#include "base/instance.hpp"
#include "base/write_all.hpp"
#include "logging/crash_handler.hpp"
#include "logging/log_dir.hpp"
#include "logging/log_filter.hpp"

namespace marlinth::logging {
namespace {

// Creates the folder chain with mode 0700: logs are no one else's business.
bool make_folders(const std::filesystem::path& folder, int& error) {
  std::filesystem::path partial;
  for (const auto& piece : folder) {
    partial /= piece;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      error = errno;
      return false;
    }
  }
  return true;
}

// Opened on the first line, once per process; the descriptor lives until exit.
class LineSink final : public spdlog::sinks::sink {
 public:
  explicit LineSink(std::optional<std::filesystem::path> path)
      : path_(std::move(path)),
        stderr_is_tty_(::isatty(2) == 1),
        formatter_(std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%fZ %l %n: %v",
                                                               spdlog::pattern_time_type::utc)) {}

  void log(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t formatted;
    {
      std::lock_guard lock(format_mutex_);
      formatter_->format(msg, formatted);
    }
    std::string line = fmt::format("[{}] ", ::getpid());
    line.append(formatted.data(), formatted.size());
    std::call_once(open_guard_, [this] { open_log_file(); });
    if (fd_ >= 0) base::write_all(fd_, line);
    if (stderr_is_tty_) base::write_all(2, line);
  }

  void flush() override {}
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

 private:
  void open_log_file() {
    if (!path_) return;
    int error = 0;
    bool ok = !path_->has_parent_path() || make_folders(path_->parent_path(), error);
    if (ok) {
      struct stat st {};
      if (::stat(path_->c_str(), &st) == 0 &&
          static_cast<uintmax_t>(st.st_size) > kLogRotateBytes) {
        std::filesystem::path old = *path_;
        old.replace_extension("log.old");
        ::rename(path_->c_str(), old.c_str());
      }
      fd_ = ::open(path_->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
      if (fd_ < 0) error = errno;
    }
    if (fd_ < 0) {
      base::write_all(2, fmt::format("can't open the log file {}: {}\n", path_->string(),
                                     base::os_error(error).text()));
    }
  }

  std::optional<std::filesystem::path> path_;
  bool stderr_is_tty_;
  std::once_flag open_guard_;
  int fd_ = -1;
  std::mutex format_mutex_;
  std::unique_ptr<spdlog::formatter> formatter_;
};

struct Registry {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::sink> sink;  // none until setup
  LogFilter filter = LogFilter::default_filter();
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
};

Registry& registry() {
  static Registry* instance = new Registry;  // never destroyed: threads may log during exit
  return *instance;
}

}  // namespace

std::optional<std::filesystem::path> setup_logging(std::string_view program,
                                                   std::optional<std::string_view> instance) {
  // Only a checked name goes into a file name ("../x" must not leave the folder).
  if (instance && !base::is_valid_instance_name(*instance)) instance.reset();
  std::string file_name =
      instance ? fmt::format("{}-{}.log", program, *instance) : fmt::format("{}.log", program);
  std::optional<std::filesystem::path> path;
  if (auto folder = log_dir()) path = *folder / file_name;

  {
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    if (reg.sink) return path;  // set up already: the first setup stays
    reg.sink = std::make_shared<LineSink>(path);
    const char* filter_text = std::getenv("MARLINTH_LOG");
    reg.filter = filter_text ? LogFilter::parse(filter_text).value_or(LogFilter::default_filter())
                             : LogFilter::default_filter();
    for (auto& [target, log] : reg.loggers) {
      log->sinks().push_back(reg.sink);
      log->set_level(reg.filter.level_for(target));
    }
  }
  // Outside the lock: its test hook may panic, and the panic hook logs.
  install_crash_handler(program, instance);
  return path;
}

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  if (auto found = reg.loggers.find(target); found != reg.loggers.end()) return found->second;
  auto log = std::make_shared<spdlog::logger>(std::string(target));
  if (reg.sink) log->sinks().push_back(reg.sink);
  log->set_level(reg.filter.level_for(target));
  reg.loggers.emplace(std::string(target), log);
  return log;
}

}  // namespace marlinth::logging
