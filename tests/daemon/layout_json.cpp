/*
 * Builds, without going through the TOML writer, the JSON that a written layout or remote-panes
 * file should read back as. Each level of the layout makes its own object and the level above
 * places it, from workspace down to the split tree, which is walked recursively. Nothing is
 * checked on the way, so a record that TOML can't hold still gets its JSON. Objects of
 * nlohmann::json keep their keys sorted, so dumps can be compared whatever order the keys were
 * added in.
 */
#include "daemon/layout_json.hpp"

#include <cmath>

#include "ipc/session_id.hpp"

namespace marlinth::daemon::testing {
namespace {

using namespace ipc::layout;
using nlohmann::json;

json number(double value) {
  // NaN has to be caught before the sign test, and its own sign is dropped: a negative NaN also
  // becomes "nan".
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return value;
}

// A leaf becomes {"Pane": 3}, and a split an object under "Split" holding both children. The
// recursion goes as deep as the tree.
json node_json(const Node& node) {
  if (const auto* pane = std::get_if<Node::Pane>(&node.value)) return {{"Pane", pane->id.value}};
  const auto& split = std::get<Node::Split>(node.value);
  return {{"Split",
           {{"axis", split.axis == Axis::Horizontal ? "Horizontal" : "Vertical"},
            {"ratio", number(static_cast<double>(split.ratio))},
            {"first", node_json(*split.first)},
            {"second", node_json(*split.second)}}}};
}

json pane_json(const PaneLayout& pane) {
  json out = {{"id", pane.id.value}};
  // A session of 0 is still written, because the test is for presence and not for the value.
  if (pane.session) out["session"] = ipc::format_session_id(*pane.session);
  if (pane.cwd) out["cwd"] = *pane.cwd;
  return out;
}

json tab_json(const TabLayout& tab) {
  json panes = json::array();
  for (const PaneLayout& pane : tab.panes) panes.push_back(pane_json(pane));
  return {{"root", node_json(tab.root)},
          {"focused", tab.focused.value},
          {"zoomed", tab.zoomed},
          {"panes", panes}};
}

json window_json(const WindowLayout& window) {
  json tabs = json::array();
  for (const TabLayout& tab : window.tabs) tabs.push_back(tab_json(tab));
  json out = {{"tabs", tabs},
              {"active", window.active},
              {"quick", window.quick},
              {"workspace", window.workspace}};
  // Without a frame the key is missing altogether, not null.
  if (window.frame) {
    out["frame"] = {{"x", window.frame->x},
                    {"y", window.frame->y},
                    {"width", number(window.frame->width)},
                    {"height", number(window.frame->height)},
                    {"maximized", window.frame->maximized}};
  }
  return out;
}

}  // namespace

json layout_json(const Workspace& workspace) {
  json windows = json::array();
  for (const WindowLayout& window : workspace.windows) windows.push_back(window_json(window));
  return {{"windows", windows}, {"active", workspace.active}};
}

json remote_panes_json(std::span<const RemotePane> panes) {
  json list = json::array();
  for (const RemotePane& pane : panes) {
    json out = {{"pane", pane.pane.value}, {"host", pane.host}};
    if (pane.session) out["session"] = ipc::format_session_id(*pane.session);
    if (pane.folder) out["folder"] = *pane.folder;
    list.push_back(out);
  }
  return {{"panes", list}};
}

}  // namespace marlinth::daemon::testing
