/*
 * Checks how workspaces, their trees of split panes and the records of remote panes are turned
 * into bytes and back, and how they compare. Values go through a BodyEncoder and the bytes through
 * a BodyDecoder, mostly by way of the two helpers encoded and decoded. Exact bytes are fixed for
 * good input, and the kind of error for bad input. Trees get special care, since they nest:
 * encoding, decoding and comparing all stop at codec::kMaxDepth.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "ipc/frame.hpp"
#include "ipc/layout/layout.hpp"
#include "ipc/protocol/requests.hpp"
#include "ipc/test_support.hpp"

namespace marlinth::ipc::layout {
namespace {

using codec::CodecErrorKind;
using testing::hex;
using testing::text;
using testing::operator+;

// Doesn't look at the encoder's failure, so a test that expects a refusal has to use a BodyEncoder
// of its own.
template <typename T>
std::vector<uint8_t> encoded(const T& value) {
  codec::BodyEncoder out;
  codec::encode(out, value);
  return out.bytes();
}

// Bytes left over after the value are not reported.
template <typename T>
codec::Decoded<T> decoded(const std::vector<uint8_t>& bytes) {
  codec::BodyDecoder in(bytes);
  return codec::decode<T>(in);
}

Node pane(uint64_t id) {
  return Node{Node::Pane{PaneId{id}}};
}
Node split(Axis axis, float ratio, Node first, Node second) {
  return Node{Node::Split{axis, ratio, std::move(first), std::move(second)}};
}

// Pane 1 stands both in the tree and in the tab's list of panes. Its session, 0x1234, is short
// enough to show the zeros put in front when it is written as text.
Workspace one_pane_workspace() {
  TabLayout tab{
      pane(1), PaneId{1}, false, {PaneLayout{PaneId{1}, SessionId{0x1234}, std::nullopt}}};
  return Workspace{{WindowLayout{{tab}, 0, std::nullopt, false, "main"}}, "main"};
}

// A tree of `depth` splits nested through `which` side.
Node deep_tree(unsigned depth, bool through_second) {
  // Built from the leaf upwards, so making the tree needs no recursion. A depth of 2 through the
  // first side gives split(split(pane 0, pane 0), pane 1).
  Node node = pane(0);
  for (unsigned i = 0; i < depth; ++i) {
    node = through_second ? split(Axis::Vertical, 0.5f, pane(i), std::move(node))
                          : split(Axis::Vertical, 0.5f, std::move(node), pane(i));
  }
  return node;
}

TEST(Layout, BytesOnTheWire) {
  // In order: one window, one tab, node 0 (a pane) with ID 1, pane ID 1, false, one pane record
  // with ID 1, a session that is present (01) and its 16 (10) characters. The four zeros are no
  // folder, tab index 0, no frame and false; the two names follow.
  const auto workspace_bytes = hex("01 01 00 01 01 00 01 01 01 10") + text("0000000000001234") +
                               hex("00 00 00 00 04") + text("main") + hex("04") + text("main");
  ASSERT_EQ(workspace_bytes.size(), 40u);
  EXPECT_EQ(encoded(one_pane_workspace()), workspace_bytes);
  EXPECT_EQ(decoded<Workspace>(workspace_bytes), one_pane_workspace());

  // Node index 1 is a split, axis 0 is horizontal, and 0.5 is the float 3f000000 with its lowest
  // byte first. The two panes follow.
  EXPECT_EQ(encoded(split(Axis::Horizontal, 0.5f, pane(1), pane(2))),
            hex("01 00 00 00 00 3f 00 01 00 02"));
  // Signed numbers are zigzag varints: -10 becomes 2 * 10 - 1 = 19 (13) and 20 becomes 40 (28).
  // Width and height are 8-byte doubles, lowest byte first.
  EXPECT_EQ(encoded(std::optional<Frame>(Frame{-10, 20, 800, 600, true})),
            hex("01 13 28 00 00 00 00 00 00 89 40 00 00 00 00 00 c0 82 40 01"));
  EXPECT_EQ(encoded(Workspace{}), hex("00 00"));
  EXPECT_EQ(decoded<Workspace>(hex("00 00")), Workspace{});
  EXPECT_EQ(encoded(PaneId{UINT64_MAX}), hex("ff ff ff ff ff ff ff ff ff 01"));
  // A varint longer than it need be is accepted: 80 only says that another byte follows.
  EXPECT_EQ(decoded<PaneId>(hex("80 00")), PaneId{0});
}

// The text is read as a hex number, so capitals, a plus sign and missing or extra leading zeros
// are all accepted. Writing it again gives the one form of 16 small digits.
TEST(Layout, SessionTextsDecodeToTheSameId) {
  for (const char* id_text :
       {"00000000000000AB", "+ab", "000000000000000000ab", "00000000000000ab"}) {
    const std::string text_id(id_text);
    auto pane_layout = decoded<PaneLayout>(
        hex("07 01") + std::vector<uint8_t>{static_cast<uint8_t>(text_id.size())} + text(text_id) +
        hex("00"));
    ASSERT_TRUE(pane_layout.has_value()) << id_text;
    EXPECT_EQ(pane_layout->session, SessionId{0xab});
    EXPECT_EQ(encoded(*pane_layout), hex("07 01 10") + text("00000000000000ab") + hex("00"));
  }
}

TEST(Layout, RefusedInput) {
  // Text that isn't a session ID is reported as UnknownVariant. In the last case nine bytes have
  // filled 63 bits, so the tenth may add only one more; 02 would need a 65th.
  const std::pair<std::vector<uint8_t>, CodecErrorKind> pane_cases[] = {
      {hex("07 01 00 00"), CodecErrorKind::UnknownVariant},  // empty session text
      {hex("07 01 02") + text("-1") + hex("00"), CodecErrorKind::UnknownVariant},
      {hex("07 01 02") + text("fg") + hex("00"), CodecErrorKind::UnknownVariant},
      {hex("07 02"), CodecErrorKind::InvalidOptionTag},
      {hex("ff ff ff ff ff ff ff ff ff 02"), CodecErrorKind::VarintOverflow},
  };
  for (const auto& [bytes, kind] : pane_cases) {
    auto result = decoded<PaneLayout>(bytes);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, kind);
  }
  // C0 84 3D is 64 + 512 + 999424 = 1000000. That count is no error in itself: decoding fails
  // because the bytes run out within the first window.
  const std::pair<std::vector<uint8_t>, CodecErrorKind> workspace_cases[] = {
      {hex("01 00 00 02"), CodecErrorKind::InvalidOptionTag},     // frame tag 2
      {hex("01 00 00 00 02"), CodecErrorKind::InvalidBool},       // quick 2
      {hex("01 01 02"), CodecErrorKind::UnknownVariant},          // node index 2
      {hex("01 01 01 02"), CodecErrorKind::UnknownVariant},       // axis index 2
      {hex("01 01 01 00 00 00 00"), CodecErrorKind::EndOfInput},  // ratio of 3 bytes
      {hex("C0 84 3D 00 00 00"), CodecErrorKind::EndOfInput},     // a million windows
  };
  for (const auto& [bytes, kind] : workspace_cases) {
    auto result = decoded<Workspace>(bytes);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, kind);
  }
}

TEST(Layout, NanAndInfinitySurviveButNeverCompareEqual) {
  Workspace workspace = one_pane_workspace();
  workspace.windows[0].frame = Frame{0, 0, std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(), false};
  auto back = decoded<Workspace>(encoded(workspace));
  ASSERT_TRUE(back.has_value());
  // Tested with isnan because NaN equals nothing, itself included.
  EXPECT_TRUE(std::isnan(back->windows[0].frame->width));
  EXPECT_TRUE(std::isinf(back->windows[0].frame->height));
  // The same object on both sides still compares unequal, so equality must not take a shortcut for
  // identical addresses. Zero and minus zero, below, differ in their bits but are equal.
  EXPECT_FALSE(workspace == workspace);

  const Node nan_split =
      split(Axis::Horizontal, std::numeric_limits<float>::quiet_NaN(), pane(1), pane(2));
  EXPECT_FALSE(node_equal(nan_split, nan_split));
  EXPECT_TRUE(node_equal(split(Axis::Horizontal, 0.0f, pane(1), pane(2)),
                         split(Axis::Horizontal, -0.0f, pane(1), pane(2))));
}

TEST(Layout, Equality) {
  const Workspace base = one_pane_workspace();
  EXPECT_EQ(Workspace{}, Workspace{});
  EXPECT_EQ(base, one_pane_workspace());

  Workspace other_active = base;
  other_active.active = "other";
  EXPECT_NE(other_active, base);
  // A frame that is present but holds only defaults is not the same as no frame.
  Workspace zero_frame = base;
  zero_frame.windows[0].frame = Frame{};
  EXPECT_NE(zero_frame, base);
  Workspace two_windows = base;
  two_windows.windows.push_back(WindowLayout{});
  // The same windows in another order are a different layout.
  Workspace swapped = two_windows;
  std::swap(swapped.windows[0], swapped.windows[1]);
  EXPECT_FALSE(windows_equal(two_windows.windows, swapped.windows));
  EXPECT_TRUE(windows_equal(two_windows.windows, two_windows.windows));

  EXPECT_FALSE(node_equal(pane(1), split(Axis::Horizontal, 0.5f, pane(1), pane(1))));
  EXPECT_FALSE(node_equal(split(Axis::Horizontal, 0.5f, pane(1), pane(2)),
                          split(Axis::Vertical, 0.5f, pane(1), pane(2))));

  const std::vector<RemotePane> remote{RemotePane{PaneId{1}, "h", SessionId{2}, "/f"}};
  auto changed = remote;
  changed[0].folder = std::nullopt;
  EXPECT_TRUE(remote_panes_equal(remote, remote));
  EXPECT_FALSE(remote_panes_equal(remote, changed));
}

TEST(Layout, DeepTreesStopAtTheBound) {
  // Both sides are tried, as the depth has to be counted whichever child the nesting goes through.
  for (const bool through_second : {false, true}) {
    const Node deepest = deep_tree(codec::kMaxDepth, through_second);
    auto back = decoded<Node>(encoded(deepest));
    ASSERT_TRUE(back.has_value()) << through_second;
    EXPECT_TRUE(node_equal(*back, deepest));

    // One split more than the bound. The encoder keeps the error in failure() instead of returning
    // it, and node_equal answers false past the bound even for one and the same tree.
    const Node too_deep = deep_tree(codec::kMaxDepth + 1, through_second);
    codec::BodyEncoder out;
    codec::encode(out, too_deep);
    ASSERT_TRUE(out.failure().has_value());
    EXPECT_EQ(out.failure()->kind, CodecErrorKind::TooDeep);
    EXPECT_FALSE(node_equal(too_deep, too_deep));
  }
}

TEST(Layout, HostileNestingIsRefusedWithoutRecursingFurther) {
  // A 64 MiB frame of split headers would nest millions deep: decoding stops
  // at the bound with an error instead of exhausting the stack.
  std::vector<uint8_t> body = hex("03 01 01");  // SaveLayout, one window, one tab
  // Each header is a split, horizontal, with ratio 0.5, and its first child should come next. The
  // following header is read as that child, so every 6 bytes nest one level deeper.
  const std::vector<uint8_t> split_header = hex("01 00 00 00 00 3f");
  for (int i = 0; i < 1'000'000; ++i)
    body.insert(body.end(), split_header.begin(), split_header.end());
  codec::BodyDecoder in(body);
  auto request = decode_request(in);
  ASSERT_FALSE(request.has_value());
  // EndOfInput here would mean that decoding had gone down through all the headers before it
  // failed.
  EXPECT_EQ(request.error().kind, CodecErrorKind::TooDeep);
}

TEST(Layout, RemotePanesInRequests) {
  // Between them the two records have the session and the folder once present and once absent, and
  // an empty host.
  const std::vector<RemotePane> panes{RemotePane{PaneId{5}, "host", SessionId{1}, std::nullopt},
                                      RemotePane{PaneId{6}, "", std::nullopt, "/x"}};
  codec::BodyEncoder out;
  out.encode_len(panes.size());
  for (const auto& pane_record : panes) encode_remote_pane(out, pane_record);
  codec::BodyDecoder in(out.bytes());
  // The count is read by the caller and handed on; decode_remote_panes reads only the records.
  auto count = in.decode_len();
  ASSERT_TRUE(count.has_value());
  auto back = decode_remote_panes(in, *count);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, panes);
  // The request is its variant index, 0B, followed by the same bytes as the bare list.
  EXPECT_EQ(encoded(CoordinatorRequest(request::SaveRemotePanes{panes})), hex("0B") + out.bytes());
}

}  // namespace
}  // namespace marlinth::ipc::layout
