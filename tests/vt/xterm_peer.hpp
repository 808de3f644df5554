#pragma once
// A real xterm to compare the terminal with: Debian's xterm on a virtual X
// server started by xvfb-run, once per test process.
//
// Each run starts a fresh xterm of the given size on a pseudo-terminal the
// test holds (xterm's -S mode), writes the bytes, then asks for the cursor
// position (CPR), the window title (CSI 21 t) and a print of the whole
// screen (CSI ? 19 h, CSI i), which xterm's printerCommand writes to a file without attributes.
// xterm answers in order, so once its version report (CSI > 0 q) arrives
// every earlier answer has come.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace marlinth::vt::testing {

// Generous: xterm and its X server start slowly on a loaded two-core machine.
inline constexpr std::chrono::seconds kXtermPatience{60};

struct XtermScreen {
  std::string replies;        // what xterm answered to the bytes themselves
  std::string cursor_report;  // the CPR answer to the CSI 6 n after them
  std::string title;
  std::string text;  // the printed screen, one line per row
};

class XtermPeer {
 public:
  // The peer for this process, started on first use; an error text says
  // why no X server or xterm can run here.
  static std::expected<XtermPeer*, std::string> get();

  std::expected<XtermScreen, std::string> run(std::string_view bytes, int rows, int cols);

  // The title xterm reports when the program set none.
  static constexpr std::string_view kUntitled = "marlinth-untitled";

 private:
  XtermPeer() = default;
  std::string display_;
  std::string authority_;
  std::string work_dir_;
  int runs_ = 0;
  friend class XtermServer;
};

}  // namespace marlinth::vt::testing
