// Copying from a served session: what a real bash printed with colours and
// attributes comes back as text and as HTML that Python's HTML parser reads
// as one `pre` of balanced spans whose text is the copied text.

#include <gtest/gtest.h>

#include <fstream>

#include "child_process.hpp"
#include "session_client_support.hpp"

namespace marlinth::session::testing {
namespace {

namespace event = ipc::session::event;
namespace request = ipc::session::request;

// Reads the HTML and the expected text from the files named by its
// arguments; prints "ok" or what is wrong.
constexpr const char* kHtmlCheck = R"PY(
import re, sys
from html.parser import HTMLParser

ORDER = ["color", "background-color", "font-weight", "font-style", "text-decoration", "opacity"]
VALUES = {"font-weight": {"bold"}, "font-style": {"italic"}, "opacity": {"0.7"},
          "text-decoration": {"underline", "line-through", "underline line-through"}}
HEX = re.compile(r"#[0-9a-f]{6}")

class Check(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.pres, self.text, self.problems, self.colors = [], 0, [], [], set()
    def declarations(self, style):
        return [d.strip() for d in style.split(";") if d.strip()]
    def handle_starttag(self, tag, attrs):
        style = dict(attrs).get("style", "")
        if tag == "pre":
            self.pres += 1
            if self.stack: self.problems.append("pre inside " + self.stack[-1])
            decls = self.declarations(style)
            if [d.split(":")[0] for d in decls] != ["font-family", "color", "background-color"]:
                self.problems.append("pre style " + style)
            if decls and decls[0] != "font-family: ui-monospace, monospace":
                self.problems.append("pre font " + decls[0])
            for d in decls[1:]:
                if not HEX.fullmatch(d.split(":", 1)[1].strip()): self.problems.append("pre colour " + d)
        elif tag == "span":
            if self.stack != ["pre"]: self.problems.append("span inside " + "/".join(self.stack))
            last = -1
            for d in self.declarations(style):
                name, value = [p.strip() for p in d.split(":", 1)]
                if name not in ORDER: self.problems.append("declaration " + d); continue
                if ORDER.index(name) <= last: self.problems.append("order " + style)
                last = ORDER.index(name)
                if name in ("color", "background-color"):
                    if HEX.fullmatch(value): self.colors.add(value)
                    else: self.problems.append("colour " + d)
                elif value not in VALUES[name]: self.problems.append("value " + d)
            if not self.declarations(style): self.problems.append("empty span")
        else:
            self.problems.append("tag " + tag)
        self.stack.append(tag)
    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag: self.problems.append("unbalanced " + tag)
        else: self.stack.pop()
    def handle_data(self, data):
        if not self.stack: self.problems.append("text outside pre: " + repr(data))
        self.text.append(data)

check = Check()
check.feed(open(sys.argv[1], encoding="utf-8").read())
check.close()
expected = open(sys.argv[2], encoding="utf-8").read()
if check.pres != 1: check.problems.append("%d pre elements" % check.pres)
if check.stack: check.problems.append("left open: " + "/".join(check.stack))
if "".join(check.text) != expected: check.problems.append("text %r != %r" % ("".join(check.text), expected))
for wanted in sys.argv[3:]:
    if wanted not in check.colors: check.problems.append("no colour " + wanted)
print("ok" if not check.problems else "; ".join(check.problems))
)PY";

// Writes the HTML, the expected text and the script into `folder`, runs the script on them and
// returns the one line it prints: "ok", or the problems joined by "; ". The script compares
// `colours` as strings with the colours it collected from spans, not from the `pre`, so each must
// be written as "#" and six lowercase hex digits.
std::string check_html(const std::filesystem::path& folder, const event::Copied& copied,
                       const std::vector<std::string>& colours) {
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // on disk before Python opens them.
  std::ofstream(folder / "check.py") << kHtmlCheck;
  std::ofstream(folder / "copied.html") << copied.html;
  std::ofstream(folder / "copied.txt") << copied.text;
  std::vector<std::string> args{(folder / "check.py").string(), (folder / "copied.html").string(),
                                (folder / "copied.txt").string()};
  args.insert(args.end(), colours.begin(), colours.end());
  // Only standard output carries the verdict; a Python traceback goes to the test's own standard
  // error, where it can be read.
  test_support::ChildProcess python("/usr/bin/python3", args, {},
                                    test_support::ChildProcess::Stderr::Inherit);
  auto verdict = python.read_line();
  // The script exits with 0 even when it finds problems, so another status means that the script
  // itself broke.
  EXPECT_EQ(python.wait_exit(), 0);
  // With no line to read, the returned text is not "ok", so the caller's comparison fails and
  // shows it.
  return verdict.value_or("python3 said nothing");
}

// What bash prints between the two marker lines: `ls` and `grep` colours,
// 256 and RGB colours, attributes, wide characters, HTML's special
// characters, and a line that wraps.
constexpr const char* kShow =
    "mkdir -p show/sub && touch show/plain && ln -sf plain show/link && chmod +x show/plain && "
    "echo copy-$((1+1))-start && ls --color=always show && "
    "echo 'find the needle here' | grep --color=always needle && "
    R"(printf '\e[1;31mbold\e[0m \e[38;5;208m208\e[0m \e[38;2;18;52;86;48;2;200;100;50mrgb\e[0m )"
    R"(\e[3;4;9mall\e[0m \e[2mdim\e[0m 日本語 <&>"\n' && )"
    "printf 'wrap%.0s' {1..30} && echo && echo copy-$((1+1))-end";

// The lines of the two markers, numbered as search results report them and as copy requests take
// them. The lines worth copying run from start + 1 to end - 1.
struct Markers {
  uint64_t start = 0;
  uint64_t end = 0;
};

class ServeCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    served_ = ServedSession::start({});
    ASSERT_TRUE(served_);
    client_ = TestClient::connect(served_->socket_path());
    ASSERT_TRUE(client_ && client_->acknowledge_updates());
    // The shell moves to the session's home first because kShow creates its files under a relative
    // path.
    ASSERT_TRUE(client_->type_line("cd " + served_->home().string()));
    ASSERT_TRUE(client_->type_line(kShow));
    // The typed command holds "copy-$((1+1))-end", so "copy-2-end" can appear only as output. It
    // is the last step of a chain of &&, so seeing it also means that the steps before it
    // succeeded.
    ASSERT_TRUE(client_->wait_for_text("copy-2-end")) << client_->screen_text();
    markers_.start = line_of("copy-2-start");
    markers_.end = line_of("copy-2-end");
    ASSERT_GT(markers_.end, markers_.start + 5);
  }

  // Finds the line of a marker by searching the session for it; 0 stands for no answer or no
  // match. The text must occur once, which holds for the markers because the echoed command shows
  // $((1+1)) where the output has 2.
  uint64_t line_of(const std::string& text) {
    static uint32_t id = 0;
    // A new id for each search keeps the answer to an earlier one from being taken for this one.
    // The id is static, so the lambda below can read it without a capture.
    ++id;
    EXPECT_TRUE(client_->send(request::Search{id, text, false, true}));
    auto answer = client_->wait_for([](const ipc::session::SessionEvent& e) {
      const auto* results = std::get_if<event::SearchResults>(&e);
      return results && results->id == id;
    });
    if (!answer) return 0;
    const auto& results = std::get<event::SearchResults>(*answer);
    EXPECT_EQ(results.matches.size(), 1u) << text;
    // The size check above records a failure but does not stop, so an empty result has to be
    // caught before back().
    return results.matches.empty() ? 0 : results.matches.back().start.line;
  }

  // Asks for a copy and waits for the answer that carries the same id, so the caller must use a
  // different id for each copy on one client. No value means that the request was not sent or no
  // answer came; a copy of nothing is still an answer.
  std::optional<event::Copied> copy(uint32_t id, ipc::session::Point start, ipc::session::Point end,
                                    bool rectangular) {
    if (!client_->send(request::Copy{id, start, end, rectangular})) return std::nullopt;
    auto answer = client_->wait_for([id](const ipc::session::SessionEvent& e) {
      const auto* copied = std::get_if<event::Copied>(&e);
      return copied && copied->id == id;
    });
    if (!answer) return std::nullopt;
    return std::get<event::Copied>(*answer);
  }

  // Declared before the client so that it is destroyed after it: members go in reverse order.
  std::unique_ptr<ServedSession> served_;
  std::optional<TestClient> client_;
  Markers markers_;
};

TEST_F(ServeCopy, EverythingBetweenTheMarkersIsValidHtmlWithItsColours) {
  // Both ends are included, and column 79 is the last of an 80-column row, so whole lines are
  // copied without the markers.
  auto copied = copy(1, {markers_.start + 1, 0}, {markers_.end - 1, 79}, false);
  ASSERT_TRUE(copied);
  for (const char* wanted : {"plain", "link", "sub", "find the needle here", "bold 208 rgb all dim",
                             "日本語 <&>\"", "wrapwrap"})
    EXPECT_NE(copied->text.find(wanted), std::string::npos) << wanted << " in " << copied->text;
  // The wrapped line copies as one line.
  std::string wraps;
  // Thirty times "wrap" is 120 characters, so the row breaks after the twentieth; a newline copied
  // there would make this search fail.
  for (int i = 0; i < 30; ++i) wraps += "wrap";
  EXPECT_NE(copied->text.find(wraps), std::string::npos);
  // The two colours are the RGB values kShow prints, in hex: 18, 52, 86 is 12, 34, 56 and 200,
  // 100, 50 is c8, 64, 32.
  EXPECT_EQ(check_html(served_->home(), *copied, {"#123456", "#c86432"}), "ok");
}

TEST_F(ServeCopy, ARectangleAndAPieceAcrossTheWrapAreValidHtml) {
  struct Case {
    const char* name;
    ipc::session::Point start;
    ipc::session::Point end;
    bool rectangular;
    const char* expected;  // the text, when it is known exactly
  };
  // The wrapped line fills rows end - 2 and end - 1. Columns 76 to 79 of the first hold one "wrap"
  // and columns 0 to 3 of the second hold the next, hence "wrapwrap" with no newline. Swapping the
  // two points must give the same text. The last case lies 1000 lines and more past the end
  // marker, where nothing was printed, and expects empty text.
  const Case cases[] = {
      {"rectangle", {markers_.start + 1, 0}, {markers_.end - 1, 3}, true, nullptr},
      {"across_the_wrap", {markers_.end - 2, 76}, {markers_.end - 1, 3}, false, "wrapwrap"},
      {"backwards", {markers_.end - 1, 3}, {markers_.end - 2, 76}, false, "wrapwrap"},
      {"lines_no_longer_kept", {markers_.end + 1000, 0}, {markers_.end + 2000, 5}, false, ""},
  };
  uint32_t id = 10;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    auto copied = copy(++id, test.start, test.end, test.rectangular);
    ASSERT_TRUE(copied);
    // A null pointer skips the comparison, while "" is compared and demands an empty text.
    if (test.expected) {
      EXPECT_EQ(copied->text, test.expected);
    }
    // An answer with neither text nor HTML has no `pre` for the script to find and would fail its
    // count of one. If either is present, the pair is checked.
    if (!copied->html.empty() || !copied->text.empty()) {
      EXPECT_EQ(check_html(served_->home(), *copied, {}), "ok");
    }
  }
}

}  // namespace
}  // namespace marlinth::session::testing
