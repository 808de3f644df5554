#include "logging/crash_report.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

// GCC's own libbacktrace reads the program's debug information, so frames get
// names and source lines without exporting every symbol. Compilers that do not
// ship its header (clang, for the fuzz builds) fall back to the dynamic symbol
// table, which names only exported functions.
#if __has_include(<backtrace.h>)
#include <backtrace.h>
#define MARLINTH_HAS_LIBBACKTRACE 1
#endif

#include "base/read_file.hpp"
#include "logging/build_info.hpp"
#include "logging/crash_buffer.hpp"

namespace marlinth::logging {
namespace {

// The system's release file is a few hundred bytes; one larger than this is
// not one, and is not read.
constexpr size_t kMaxOsReleaseBytes = 64 * 1024;

#if defined(__x86_64__)
constexpr std::string_view kArchitecture = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view kArchitecture = "aarch64";
#elif defined(__i386__)
constexpr std::string_view kArchitecture = "x86";
#elif defined(__arm__)
constexpr std::string_view kArchitecture = "arm";
#elif defined(__riscv) && __riscv_xlen == 64
constexpr std::string_view kArchitecture = "riscv64";
#else
#error "name this processor architecture"
#endif

// Deep enough for any real call chain of ours; frames past it are left out.
constexpr int kMaxBacktraceFrames = 128;

constexpr std::string_view kNoSymbols = "   (none: this build has no symbols)";

struct Label {
  std::string_view crash_name;
  std::string_view text;
};

constexpr std::array<Label, 4> kLabels{{
    {"cli", "command (marlinth)"},
    {"session", "session host (marlinth-session)"},
    {"marlinthd", "coordinator (marlinthd)"},
    {"app", "app (marlinth-app)"},
}};

constexpr std::string_view kSpace = " \t\n\r\f\v";

std::string_view trim(std::string_view text) {
  size_t begin = text.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kSpace) - begin + 1);
}

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

std::string exported_name(uintptr_t address) {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_sname == nullptr)
    return "<unknown>";
  return demangle(info.dli_sname);
}

#ifdef MARLINTH_HAS_LIBBACKTRACE

struct Frames {
  std::string rendered;
  int index = 0;
};

void ignore_error(void*, const char*, int) {}

int add_frame(void* data, uintptr_t pc, const char* file, int line, const char* function) {
  auto& frames = *static_cast<Frames*>(data);
  if (frames.index >= kMaxBacktraceFrames) return 1;
  if (pc == static_cast<uintptr_t>(-1)) return 0;  // past the outermost frame
  std::string name = function != nullptr ? demangle(function) : exported_name(pc);
  frames.rendered += fmt::format("{:>4}: {}\n", frames.index++, name);
  if (file != nullptr && line > 0)
    frames.rendered += fmt::format("             at {}:{}\n", file, line);
  return 0;
}

std::string render_frames() {
  // Made once: it keeps what it read of the debug information.
  static backtrace_state* state = backtrace_create_state(nullptr, 1, ignore_error, nullptr);
  Frames frames;
  if (state != nullptr) backtrace_full(state, 0, add_frame, ignore_error, &frames);
  return frames.rendered;
}

#else

std::string render_frames() {
  std::array<void*, kMaxBacktraceFrames> frames{};
  int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
  std::string rendered;
  for (int i = 0; i < count; ++i)
    rendered +=
        fmt::format("{:>4}: {}\n", i, exported_name(reinterpret_cast<uintptr_t>(frames[i])));
  return rendered;
}

#endif

}  // namespace

std::string_view program_label(std::string_view crash_name) {
  for (const Label& label : kLabels)
    if (label.crash_name == crash_name) return label.text;
  return crash_name;
}

std::optional<std::string> os_release_name(const std::filesystem::path& file) {
  // Every program reads this at start-up, so it is read with plain calls:
  // a file stream would construct the C++ locale, which nothing else there needs.
  auto text = base::read_regular_file(file, kMaxOsReleaseBytes);
  if (!text) return std::nullopt;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    constexpr std::string_view kKey = "PRETTY_NAME=";
    if (!line.starts_with(kKey)) continue;
    std::string_view value = line.substr(kKey.size());
    while (value.starts_with('"')) value.remove_prefix(1);
    while (value.ends_with('"')) value.remove_suffix(1);
    return fmt::format("Linux, {}", value);
  }
  return std::nullopt;
}

std::string system_description() {
  return fmt::format("{} {}", os_release_name().value_or("linux"), kArchitecture);
}

std::string utc_time_text(int64_t seconds) {
  FixedBuffer<32> out;
  append_utc_time(out, seconds);
  out.append(" UTC");
  return std::string(out.view());
}

std::string report_header_text(std::string_view crash_name) {
  return fmt::format("Marlinth crash report\nVersion: {}\nProgram: {}\nSystem: {}\n",
                     build_info_line(), program_label(crash_name), system_description());
}

std::string panic_report_text(const PanicReport& report) {
  return fmt::format(
      "Marlinth crash report\nVersion: {}\nProgram: {}\nSystem: {}\nTime: {}\nThread: {}\n"
      "Panic: {}\nAt: {}\n\nBacktrace:\n{}\n",
      report.version, report.label, report.system, report.time, report.thread, report.message,
      report.location, report.backtrace);
}

std::string capture_backtrace() {
  return backtrace_section(render_frames());
}

std::string backtrace_section(std::string_view rendered) {
  size_t last = rendered.find_last_not_of(kSpace);
  std::string_view body = last == std::string_view::npos ? "" : rendered.substr(0, last + 1);
  size_t start = 0;
  while (start < body.size()) {
    size_t end = std::min(body.find('\n', start), body.size());
    std::string_view line = body.substr(start, end - start);
    if (size_t colon = line.find(": "); colon != std::string_view::npos) {
      std::string_view name = trim(line.substr(colon + 2));
      if (!name.empty() && name != "<unknown>") return std::string(body);
    }
    start = end + 1;
  }
  return std::string(kNoSymbols);
}

}  // namespace marlinth::logging
