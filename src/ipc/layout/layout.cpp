/*
 * Compares saved layouts and moves them to and from their binary form. The defaulted comparisons
 * of the records reach `node_equal` for the tree in each tab, and the codec does the reading and
 * writing. The functions that take lists rely on the caller for the length: compared beforehand
 * for equality, read beforehand for decoding.
 */
#include "ipc/layout/layout.hpp"

namespace marlinth::ipc::codec {
MARLINTH_IPC_DEFINE_DERIVED_WIRE(layout::Workspace)
}  // namespace marlinth::ipc::codec

namespace marlinth::ipc::layout {

namespace {

// `depth` grows by one for either child, so the bound holds for the longest path, whichever way
// the tree leans. A chain through `second` costs no stack, and recursion through `first` stops at
// the bound.
bool node_equal_within(const Node* a, const Node* b, unsigned depth) {
  for (;; ++depth) {
    if (depth > codec::kMaxDepth) return false;
    const auto* pane_a = std::get_if<Node::Pane>(&a->value);
    const auto* pane_b = std::get_if<Node::Pane>(&b->value);
    // Settles every case with a pane in it: two panes compare by ID, and a pane never equals a
    // split. Past this line both values are splits, so the `std::get` calls can't throw.
    if (pane_a || pane_b) return pane_a && pane_b && pane_a->id == pane_b->id;
    const auto& split_a = std::get<Node::Split>(a->value);
    const auto& split_b = std::get<Node::Split>(b->value);
    if (split_a.ratio != split_b.ratio || split_a.axis != split_b.axis) return false;
    if (!node_equal_within(&*split_a.first, &*split_b.first, depth + 1)) return false;
    a = &*split_a.second;
    b = &*split_b.second;
  }
}

}  // namespace

bool operator==(const Node& a, const Node& b) {
  return node_equal(a, b);
}

bool node_equal(const Node& a, const Node& b) {
  return node_equal_within(&a, &b, 0);
}

// The loop runs over `a` alone. A shorter `b` would be read past its end, and extra entries in a
// longer `b` would go unnoticed.
bool windows_equal(std::span<const WindowLayout> a, std::span<const WindowLayout> b) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

bool remote_panes_equal(std::span<const RemotePane> a, std::span<const RemotePane> b) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

void encode_workspace(codec::BodyEncoder& out, const Workspace& workspace) {
  codec::encode(out, workspace);
}

codec::Decoded<Workspace> decode_workspace(codec::BodyDecoder& in) {
  return codec::decode<Workspace>(in);
}

void encode_remote_pane(codec::BodyEncoder& out, const RemotePane& pane) {
  codec::encode(out, pane);
}

codec::Decoded<std::vector<RemotePane>> decode_remote_panes(codec::BodyDecoder& in,
                                                            uint64_t count) {
  std::vector<RemotePane> panes;
  // `count` comes from the input, so the bytes left are passed along with it to work out the
  // reservation.
  panes.reserve(codec::detail::list_reserve<RemotePane>(count, in.remaining()));
  for (uint64_t i = 0; i < count; ++i) {
    auto pane = codec::decode<RemotePane>(in);
    // One bad record fails the whole list; the panes decoded before it are dropped.
    if (!pane) return std::unexpected(pane.error());
    panes.push_back(std::move(*pane));
  }
  return panes;
}

}  // namespace marlinth::ipc::layout
