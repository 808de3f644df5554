// `marlinth imgcat`: its output parsed back by Python (the escape forms, the
// arguments in order, the Base64 decoded against the file), sizes accepted
// and refused, tmux's wrapped pieces, large images in pieces and too-large
// ones refused before anything is written.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness.hpp"
#include "shells/child_output.hpp"
#include "support/text_files.hpp"

namespace marlinth::cli::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using test_support::put_file;

// Compared as a whole. Help prints exactly this text on standard output, while an unknown option
// puts it on standard error after the message and a blank line. Any change to the client's
// wording, spacing or final newline has to be made here too.
const std::string kImgcatUsage =
    "Usage: marlinth imgcat [--width SIZE] [--height SIZE] [FILE...]\n"
    "\n"
    "Shows images in the terminal: PNG, JPEG or GIF (its first frame), at their own size but\n"
    "no wider than the window. With no file, shows the image on standard input.\n"
    "\n"
    "  --width SIZE, --height SIZE   Cells (40), pixels (300px) or a percentage of the window\n"
    "                                (50%); give one and the other keeps the image's aspect\n"
    "\n"
    "Over SSH, the remote host needs a tool of its own: iTerm2's imgcat script works there,\n"
    "as do chafa and kitten icat.\n";

// Reads each output as a terminal (and tmux) would: every byte must belong
// to a sequence; tmux's wrapper is taken off and its doubled ESC made single.
// Prints what it found as a line of JSON per output; "data" tells whether the
// Base64 decodes to the image file, "refused" why the output is not one a
// terminal reads. The arguments are pairs of an output and its image, all
// read in one run, as starting Python costs more than most readings.
constexpr const char* kParser = R"PY(
import base64, json, re, sys
def read(out, image):
    assert out.endswith(b'\n'), 'no final newline'
    body = out[:-1]
    wrapped = body.startswith(b'\x1bPtmux;')
    if wrapped:
        pieces = re.findall(rb'\x1bPtmux;((?:\x1b\x1b|[^\x1b])*)\x1b\\', body)
        assert b''.join(b'\x1bPtmux;' + p + b'\x1b\\' for p in pieces) == body, 'stray bytes'
        pieces = [p.replace(b'\x1b\x1b', b'\x1b') for p in pieces]
    else:
        pieces = re.findall(rb'\x1b\]1337;[^\x07]*\x07', body)
        assert b''.join(pieces) == body, 'stray bytes'
    texts = []
    for p in pieces:
        assert p.startswith(b'\x1b]1337;') and p.endswith(b'\x07') and p.count(b'\x1b') == 1
        texts.append(p[len(b'\x1b]1337;'):-1].decode('ascii'))
    if len(texts) == 1 and texts[0].startswith('File='):
        form, (args, data), parts = 'whole', texts[0][5:].split(':', 1), []
    else:
        assert texts[0].startswith('MultipartFile=') and texts[-1] == 'FileEnd'
        form, args = 'multipart', texts[0][len('MultipartFile='):]
        parts = [t[len('FilePart='):] for t in texts[1:-1]]
        assert all(t.startswith('FilePart=') for t in texts[1:-1])
        data = ''.join(parts)
    keys = [a.split('=', 1)[0] for a in args.split(';')]
    values = dict(a.split('=', 1) for a in args.split(';'))
    if 'name' in values:
        values['name'] = base64.b64decode(values['name'], validate=True).decode()
    return {'form': form, 'wrapped': wrapped, 'keys': keys, 'values': values,
            'parts': [len(p) for p in parts],
            'data': base64.b64decode(data, validate=True) == image}
for out_file, image_file in zip(sys.argv[1::2], sys.argv[2::2]):
    try:
        found = read(open(out_file, 'rb').read(), open(image_file, 'rb').read())
    except Exception as refusal:
        found = {'refused': repr(refusal)}
    print(json.dumps(found), flush=True)
)PY";

// The count is also the seed, so a case of a given size gets the same bytes on every run and a
// failure can be repeated. Each generator value is cut down to its low byte. A count of 0 gives an
// empty string, which the empty file case uses.
std::string random_bytes(size_t count) {
  std::mt19937 generator(static_cast<unsigned>(count));
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

// The lengths of `full` whole FilePart pieces and a last one of `last`.
std::vector<size_t> pieces(size_t full, size_t last) {
  // 65536 Base64 characters carry 49152 image bytes, as 49152 / 3 * 4 = 65536. A remainder of 0
  // adds no piece, since an image that fills its last piece exactly is not followed by an empty
  // one.
  std::vector<size_t> lengths(full, 65536);
  if (last != 0) lengths.push_back(last);
  return lengths;
}

// An output of the client, and the image it should carry, as files.
struct ShownFiles {
  std::string output;
  std::string image;
};

// What Python reads from each output, in one run; an output it refuses
// fails the test and reads as null.
std::vector<json> parsed(const std::vector<ShownFiles>& shown) {
  // With -c, Python's sys.argv[0] is "-c" itself, so the files start at index 1. Outputs then sit
  // at odd indexes and images at even ones, which is what the script's two slices rely on. Each
  // output must therefore be pushed directly before its image.
  std::vector<std::string> args{"-c", kParser};
  for (const ShownFiles& files : shown) {
    args.push_back(files.output);
    args.push_back(files.image);
  }
  // Sized before Python runs, so a caller can index the result by its own position even when the
  // run fails or prints too few lines. Entries not filled in below stay null.
  std::vector<json> read(shown.size());
  // The script prints piece lengths and a yes or no for the data, not the data itself, so what
  // comes back stays short even for images of many MiB. A refused output still leaves exit status
  // 0. Another status means the script itself broke off, and then no line is used.
  const auto ran = shells::run_for_output("python3", args, {kPatience, 1 << 20});
  if (!ran || !ran->exited_zero) {
    ADD_FAILURE() << "python could not read the outputs";
    return read;
  }
  const std::vector<std::string> lines = test_support::lines_of(ran->output);
  EXPECT_EQ(lines.size(), shown.size()) << ran->output;
  // Line i belongs to output i because the script prints one line per pair, in argument order. The
  // smaller of the two sizes keeps both indexes in range when the count check above has failed.
  for (size_t i = 0; i < std::min(lines.size(), shown.size()); ++i) {
    const json found = json::parse(lines[i]);
    if (found.contains("refused")) {
      ADD_FAILURE() << shown[i].output << ": " << found["refused"];
      continue;
    }
    read[i] = found;
  }
  return read;
}

// For a test that looks at one output at a time. Each call writes the same out.bin, which is
// parsed before the call returns, so calls can follow one another in a loop but must not overlap.
json parsed(const Sandbox& sandbox, const std::string& output, const std::string& image) {
  const std::string out_file = sandbox.root() + "/work/out.bin";
  put_file(out_file, output);
  return parsed({{out_file, image}})[0];
}

// Works in two passes: the client runs once for each case and its output is kept, then one Python
// run reads them all and the results are checked by index. The keys are compared as an ordered
// list, so a client that writes the right arguments in another order fails. Width comes before
// height even when the height was typed first.
TEST(Imgcat, WritesSequencesATerminalReadsBack) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // FILE is the image, else it comes on standard input
    size_t bytes;
    std::optional<std::string> tmux;
    std::string form;
    bool wrapped;
    std::vector<std::string> keys;
    json values;  // those checked beside name and size
    std::vector<size_t> parts;
  };
  const std::vector<std::string> kNamed{"name", "inline", "size"};
  // The byte counts sit on the edges of the Base64 lengths. 49152 bytes make 65536 characters, one
  // full piece, and 3 bytes more make 65540, hence a second piece of 4. 786432 bytes would be
  // exactly 1 MiB of Base64, so 786433 leaves one byte over, padded to 4 characters. 4718592 bytes
  // make 6291456 characters, exactly 6 MiB, and one byte more makes 6291460, which is 96 pieces of
  // 65536 and one of 4.
  const std::vector<Case> cases{
      {"a file with a width",
       {"--width", "40", "FILE"},
       1234,
       std::nullopt,
       "whole",
       false,
       {"name", "inline", "width", "size"},
       {{"inline", "1"}, {"width", "40"}},
       {}},
      {"standard input has no name",
       {},
       1234,
       std::nullopt,
       "whole",
       false,
       {"inline", "size"},
       {{"inline", "1"}},
       {}},
      {"sizes as typed, the later width wins",
       {"--height", "007", "--width", "10", "--width", "50%", "FILE"},
       10,
       std::nullopt,
       "whole",
       false,
       {"name", "inline", "width", "height", "size"},
       {{"width", "50%"}, {"height", "007"}},
       {}},
      {"pixels and zero",
       {"--width", "300px", "--height", "0", "FILE"},
       10,
       std::nullopt,
       "whole",
       false,
       {"name", "inline", "width", "height", "size"},
       {{"width", "300px"}, {"height", "0"}},
       {}},
      {"TMUX empty is not tmux", {"FILE"}, 3, "", "whole", false, kNamed, json::object(), {}},
      {"tmux, one whole piece",
       {"FILE"},
       49152,
       "/tmp/tmux-0/default,1,0",
       "multipart",
       true,
       kNamed,
       json::object(),
       {65536}},
      {"tmux, four characters over",
       {"FILE"},
       49155,
       "x",
       "multipart",
       true,
       kNamed,
       json::object(),
       {65536, 4}},
      {"tmux, an empty file", {"FILE"}, 0, "x", "multipart", true, kNamed, json::object(), {}},
      // The output goes a MiB of Base64 at a time; the padding only at the end.
      {"a MiB of Base64 and a padded rest",
       {"FILE"},
       786433,
       std::nullopt,
       "whole",
       false,
       kNamed,
       json::object(),
       {}},
      // Up to 6 MiB of Base64 goes whole; past it, in pieces even outside tmux.
      {"exactly 6 MiB of Base64",
       {"FILE"},
       4718592,
       std::nullopt,
       "whole",
       false,
       kNamed,
       json::object(),
       {}},
      {"four characters more",
       {"FILE"},
       4718593,
       std::nullopt,
       "multipart",
       false,
       kNamed,
       json::object(),
       pieces(96, 4)},
  };
  // The outputs and images stay here for one reading of them all, each case
  // run in a sandbox of its own.
  Sandbox kept;
  std::vector<ShownFiles> shown;
  for (const Case& c : cases) {
    Sandbox sandbox;
    const std::string image = sandbox.root() + "/work/a.png";
    const std::string bytes = random_bytes(c.bytes);
    put_file(image, bytes);
    std::vector<std::string> args{"imgcat"};
    // Stays true only if no argument is FILE. The image then goes in through the pipe, and the
    // client has no path to take a name from.
    bool from_stdin = true;
    for (const std::string& arg : c.args) {
      from_stdin = from_stdin && arg != "FILE";
      args.push_back(arg == "FILE" ? image : arg);
    }
    // with_env returns a reference to the temporary RunOptions, so the result has to be copied
    // into a variable here. A reference to it would dangle after this statement.
    RunOptions options = RunOptions().with_env({{"TMUX", c.tmux}});
    if (from_stdin) options.with_input(bytes);
    const auto result = sandbox.run(args, options);
    // Leaves the whole test on the first failing run, not just this case. The second loop can
    // therefore count on `shown` holding one entry for each case, in the same order.
    ASSERT_EQ(result.status, 0) << c.what << ": " << result.err;
    EXPECT_EQ(result.err, "") << c.what;
    // The size before the push numbers the files: the first case gives 0.out and 0.png, the second
    // 1.out and 1.png.
    const std::string kept_as = kept.root() + "/work/" + std::to_string(shown.size());
    shown.push_back({kept_as + ".out", kept_as + ".png"});
    put_file(shown.back().output, result.out);
    put_file(shown.back().image, bytes);
  }
  const std::vector<json> read = parsed(shown);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const json& got = read[i];
    EXPECT_EQ(got["form"], c.form) << c.what;
    EXPECT_EQ(got["wrapped"], c.wrapped) << c.what;
    EXPECT_EQ(got["keys"], json(c.keys)) << c.what;
    // The parser keeps argument values as text, so the size is compared as a string. It counts the
    // bytes of the image, not its Base64 characters: 1234 for the first case.
    EXPECT_EQ(got["values"]["size"], std::to_string(c.bytes)) << c.what;
    // The client is given the full path but must send the last component alone. The parser has
    // already decoded the name from Base64.
    if (std::ranges::find(c.args, "FILE") != c.args.end()) {
      EXPECT_EQ(got["values"]["name"], "a.png") << c.what;
    }
    // Only the listed values are compared, and an empty object checks none. Arguments that should
    // not be there are caught by the key list above.
    for (const auto& [key, value] : c.values.items())
      EXPECT_EQ(got["values"][key], value) << c.what;
    EXPECT_EQ(got["parts"], json(c.parts)) << c.what;
    EXPECT_EQ(got["data"], true) << c.what;
  }
}

TEST(Imgcat, LargeImagesGoInPiecesWithAndWithoutTmux) {
  Sandbox sandbox;
  const std::string image = sandbox.root() + "/work/plot.png";
  const size_t bytes = 10'000'000;
  put_file(image, random_bytes(bytes));
  // Rounds up to whole groups of 3 bytes, each giving 4 characters: 10,000,000 bytes make
  // 3,333,334 groups and 13,333,336 characters. That is 203 full pieces and a last one of 29,528,
  // and being over 6 MiB it goes in pieces without tmux as well.
  const size_t base64 = (bytes + 2) / 3 * 4;
  const std::vector<size_t> parts = pieces(base64 / 65536, base64 % 65536);
  const std::vector<std::optional<std::string>> tmuxes{std::nullopt, "x"};
  std::vector<ShownFiles> shown;
  for (const std::optional<std::string>& tmux : tmuxes) {
    const auto result = sandbox.run({"imgcat", image}, RunOptions().with_env({{"TMUX", tmux}}));
    ASSERT_EQ(result.status, 0) << result.err;
    shown.push_back({sandbox.root() + "/work/shown-" + std::to_string(shown.size()), image});
    put_file(shown.back().output, result.out);
  }
  const std::vector<json> read = parsed(shown);
  for (size_t i = 0; i < tmuxes.size(); ++i) {
    const json& got = read[i];
    EXPECT_EQ(got["form"], "multipart");
    // Only the tmux run may be wrapped. The pieces themselves must be the same in both, so the
    // wrapper must not count towards a piece's length.
    EXPECT_EQ(got["wrapped"], tmuxes[i].has_value());
    EXPECT_EQ(got["parts"], json(parts));
    EXPECT_EQ(got["data"], true);
  }
}

TEST(Imgcat, ArgumentsItRefusesBeforeWritingAnything) {
  Sandbox sandbox;
  const std::string image = sandbox.root() + "/work/a.png";
  put_file(image, "png");
  const std::string kSizes = ": cells (40), pixels (300px) or a percentage (50%)";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases{
      {{"--width", "auto", image}, "\"auto\" isn't a size" + kSizes},
      {{image, "--height", "40.5"}, "\"40.5\" isn't a size" + kSizes},
      {{"--width", "px"}, "\"px\" isn't a size" + kSizes},
      {{"--width", "%"}, "\"%\" isn't a size" + kSizes},
      {{"--width", ""}, "\"\" isn't a size" + kSizes},
      {{"--width", "-4"}, "\"-4\" isn't a size" + kSizes},
      {{"--width", "4\x1b[2J"}, "\"4\\u{1b}[2J\" isn't a size" + kSizes},
      {{image, "--width"}, "--width needs a size"},
      {{image, "--height"}, "--height needs a size"},
      {{image, "--foo"}, "unknown option --foo\n\n" + kImgcatUsage},
      {{image, "--"}, "unknown option --\n\n" + kImgcatUsage},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"imgcat"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto result = sandbox.run(args);
    EXPECT_EQ(result.status, 2) << c.err;
    EXPECT_EQ(result.out, "") << c.err;
    // The usage text already ends in a newline, so for an unknown option the expected error ends
    // in two.
    EXPECT_EQ(result.err, "marlinth: " + c.err + "\n");
  }
  // Help wins over an image named before it and an unknown option after it: the output must be the
  // usage alone, with no image sequence in it.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"imgcat", "--help"}, {"imgcat", image, "-h", "--foo"}, {"imgcat", "help"}}) {
    const auto result = sandbox.run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kImgcatUsage);
  }
}

TEST(Imgcat, ReadFailuresStopAfterTheImagesAlreadyShown) {
  Sandbox sandbox;
  const std::string first = sandbox.root() + "/work/first.png";
  put_file(first, "first image");
  const std::string big = sandbox.root() + "/work/big.png";
  put_file(big, "");
  // Growing an empty file fills it with zeros without the test having to build 49 MiB in memory.
  // The contents don't matter, as the size alone must get it refused.
  fs::resize_file(big, 49u << 20);
  struct Case {
    std::vector<std::string> files;
    std::string err;
  };
  const std::vector<Case> cases{
      {{first, "missing.png"},
       "marlinth: reading missing.png: No such file or directory (os error 2)\n"},
      {{first, "."}, "marlinth: reading .: Is a directory (os error 21)\n"},
      {{first, big}, "marlinth: " + big + " is too large to show (over 48 MiB)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"imgcat"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    const auto result = sandbox.run(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.err);
    // The parser accepts one image and no stray bytes, so this shows both that the first image was
    // written completely and that nothing of the failing file followed it.
    EXPECT_EQ(parsed(sandbox, result.out, first)["data"], true) << c.err;
  }
  // Endless standard input stops at the limit.
  const auto endless =
      sandbox.run({"-c", "exec \"$0\" imgcat < /dev/zero", kClient}, RunOptions().as("/bin/sh"));
  EXPECT_EQ(endless.status, 2);
  // The size is among the arguments that come ahead of the data, so input of unknown length has to
  // be read to its end, or to the limit, before anything is written.
  EXPECT_EQ(endless.out, "");
  EXPECT_EQ(endless.err, "marlinth: standard input is too large to show (over 48 MiB)\n");
}

// Exactly the limit is shown, read whole or a pipe's piece at a time; one
// byte more is refused with nothing written, however the image comes.
TEST(Imgcat, ShowsUpToTheLimitHoweverTheImageComes) {
  // The two files differ by one byte: 50331648 is shown and 50331649 refused. Both are grown from
  // empty files, so they are all zeros.
  Sandbox sandbox;
  const std::string at_limit = sandbox.root() + "/work/at_limit.png";
  put_file(at_limit, "");
  fs::resize_file(at_limit, 48u << 20);
  const std::string over = sandbox.root() + "/work/over.png";
  put_file(over, "");
  fs::resize_file(over, (48u << 20) + 1);
  const std::string kStdinTooLarge =
      "marlinth: standard input is too large to show (over 48 MiB)\n";
  struct Case {
    std::string script;  // $0 is the client, $1 the image
    std::string image;
    std::string err;  // empty: shown
  };
  // With exec the client takes the shell's place, so the status is its own. In a pipeline the
  // shell reports the last command's status, which is again the client's, whatever becomes of cat
  // when its reader stops early.
  const std::vector<Case> cases{
      {"exec \"$0\" imgcat \"$1\"", at_limit, ""},
      {"cat \"$1\" | \"$0\" imgcat", at_limit, ""},
      {"exec \"$0\" imgcat \"$1\"", over,
       "marlinth: " + over + " is too large to show (over 48 MiB)\n"},
      {"exec \"$0\" imgcat < \"$1\"", over, kStdinTooLarge},
      {"cat \"$1\" | \"$0\" imgcat", over, kStdinTooLarge},
  };
  // Grows together with `shown`. Refused cases are skipped, so an index into these two is not an
  // index into `cases`, and failure messages need their own list.
  std::vector<std::string> shown_by;
  std::vector<ShownFiles> shown;
  for (const Case& c : cases) {
    const std::string what = c.script + " " + c.image;
    const auto result = sandbox.run({"-c", c.script, kClient, c.image}, RunOptions().as("/bin/sh"));
    EXPECT_EQ(result.err, c.err) << what;
    if (!c.err.empty()) {
      EXPECT_EQ(result.status, 2) << what;
      EXPECT_EQ(result.out, "") << what;
      continue;
    }
    EXPECT_EQ(result.status, 0) << what;
    shown_by.push_back(what);
    shown.push_back({sandbox.root() + "/work/shown-" + std::to_string(shown.size()), at_limit});
    put_file(shown.back().output, result.out);
  }
  const std::vector<json> read = parsed(shown);
  for (size_t i = 0; i < shown.size(); ++i) {
    const json& got = read[i];
    // "50331648" in each case: a piped image must announce its full size just as a file does.
    EXPECT_EQ(got["values"]["size"], std::to_string(48u << 20)) << shown_by[i];
    EXPECT_EQ(got["data"], true) << shown_by[i];
  }
}

}  // namespace
}  // namespace marlinth::cli::testing
