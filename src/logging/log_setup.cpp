#include "logging/log_setup.hpp"

#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>

#include <fmt/format.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/sink.h>

#include "base/instance.hpp"
#include "base/write_all.hpp"
#include "logging/crash_handler.hpp"
#include "logging/log_dir.hpp"
#include "logging/log_file.hpp"
#include "logging/log_filter.hpp"

namespace marlinth::logging {
namespace {

// Control characters become "\x0a" and the like, so that text from a peer
// (a client's name, a program's file name) cannot end the line and forge the
// next one, nor reach the terminal of whoever reads the log. The line's own
// break at the end stays.
std::string escape_controls(std::string_view line) {
  std::string escaped;
  escaped.reserve(line.size() + 1);
  const bool ends_line = line.ends_with('\n');
  if (ends_line) line.remove_suffix(1);
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f) {
      fmt::format_to(std::back_inserter(escaped), "\\x{:02x}", byte);
    } else {
      escaped.push_back(c);
    }
  }
  if (ends_line) escaped.push_back('\n');
  return escaped;
}

class LineSink final : public spdlog::sinks::sink {
 public:
  explicit LineSink(std::optional<std::filesystem::path> path)
      : file_(std::move(path)),
        stderr_is_tty_(::isatty(2) == 1),
        formatter_(std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%fZ %l %n: %v",
                                                               spdlog::pattern_time_type::utc)) {}

  void log(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t formatted;
    {
      std::lock_guard lock(format_mutex_);
      formatter_->format(msg, formatted);
    }
    const std::string line =
        fmt::format("[{}] {}", ::getpid(), escape_controls({formatted.data(), formatted.size()}));
    file_.append(line);
    if (stderr_is_tty_) base::write_all(2, line);
  }

  void flush() override {}
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

 private:
  LogFile file_;
  bool stderr_is_tty_;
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
