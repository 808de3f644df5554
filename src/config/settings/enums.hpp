#pragma once
// The enumerations of the settings and their words.
//
// A value is stored as its position in its word list (the first word is 0 and
// is also the empty value of a list entry's field) and written as its word in
// TOML, JSON and messages alike. Words are matched byte for byte.

#include <array>
#include <cstdint>
#include <string_view>

#include "config/settings/descriptor.hpp"

namespace marlinth::config {

enum class RightClick : uint8_t { Menu, CopyPaste };
template <>
struct EnumTable<RightClick> {
  static constexpr std::string_view name = "RightClick";
  static constexpr std::array<EnumWord, 2> words{{{"menu", {}}, {"copy_paste", {}}}};
};

enum class ClipboardRead : uint8_t { Ask, Allow, Deny };
template <>
struct EnumTable<ClipboardRead> {
  static constexpr std::string_view name = "ClipboardRead";
  static constexpr std::array<EnumWord, 3> words{{{"ask", {}}, {"allow", {}}, {"deny", {}}}};
};

enum class TabBar : uint8_t { Auto, Always, Vertical };
template <>
struct EnumTable<TabBar> {
  static constexpr std::string_view name = "TabBar";
  static constexpr std::array<EnumWord, 3> words{{{"auto", {}}, {"always", {}}, {"vertical", {}}}};
};

enum class Gutter : uint8_t { Status, Full, Off };
template <>
struct EnumTable<Gutter> {
  static constexpr std::string_view name = "Gutter";
  static constexpr std::array<EnumWord, 3> words{{{"status", {}}, {"full", {}}, {"off", {}}}};
};

enum class AlertWhen : uint8_t { Unseen, Away, Always };
template <>
struct EnumTable<AlertWhen> {
  static constexpr std::string_view name = "AlertWhen";
  static constexpr std::array<EnumWord, 3> words{{{"unseen", {}}, {"away", {}}, {"always", {}}}};
};

enum class ToastLevel : uint8_t { Off, Minimal, Medium, Detailed };
template <>
struct EnumTable<ToastLevel> {
  static constexpr std::string_view name = "ToastLevel";
  static constexpr std::array<EnumWord, 4> words{
      {{"off", {}}, {"minimal", {}}, {"medium", {}}, {"detailed", {}}}};
};

enum class ToastPosition : uint8_t { BottomRight, BottomLeft, TopRight, TopLeft };
template <>
struct EnumTable<ToastPosition> {
  static constexpr std::string_view name = "ToastPosition";
  static constexpr std::array<EnumWord, 4> words{
      {{"bottom-right", {}}, {"bottom-left", {}}, {"top-right", {}}, {"top-left", {}}}};
};

enum class CmdClink : uint8_t { Auto, Inject, Off };
template <>
struct EnumTable<CmdClink> {
  static constexpr std::string_view name = "CmdClink";
  static constexpr std::array<EnumWord, 3> words{{{"auto", {}}, {"inject", {}}, {"off", {}}}};
};

enum class SshTerminfo : uint8_t { Fallback, Install };
template <>
struct EnumTable<SshTerminfo> {
  static constexpr std::string_view name = "SshTerminfo";
  static constexpr std::array<EnumWord, 2> words{{{"fallback", {}}, {"install", {}}}};
};

enum class OptionAsAlt : uint8_t { None, Left, Right, Both };
template <>
struct EnumTable<OptionAsAlt> {
  static constexpr std::string_view name = "OptionAsAlt";
  static constexpr std::array<EnumWord, 4> words{
      {{"none", {}}, {"left", {}}, {"right", {}}, {"both", {}}}};
};

enum class Bell : uint8_t { Attention, Off };
template <>
struct EnumTable<Bell> {
  static constexpr std::string_view name = "Bell";
  static constexpr std::array<EnumWord, 2> words{{{"attention", {}}, {"off", {}}}};
};

enum class AiProvider : uint8_t { Anthropic, Openai, OpenaiCompatible };
template <>
struct EnumTable<AiProvider> {
  static constexpr std::string_view name = "AiProvider";
  static constexpr std::array<EnumWord, 3> words{
      {{"anthropic", {}}, {"openai", {}}, {"openai-compatible", {}}}};
};

enum class UpdateInstall : uint8_t { Automatic, Ask, Off };
template <>
struct EnumTable<UpdateInstall> {
  static constexpr std::string_view name = "UpdateInstall";
  static constexpr std::array<EnumWord, 3> words{{{"automatic", {}}, {"ask", {}}, {"off", {}}}};
};

enum class UpdateChannel : uint8_t { Stable, Beta };
template <>
struct EnumTable<UpdateChannel> {
  static constexpr std::string_view name = "UpdateChannel";
  static constexpr std::array<EnumWord, 2> words{{{"stable", {}}, {"beta", {}}}};
};

enum class NewWindowSize : uint8_t { Default, Last };
template <>
struct EnumTable<NewWindowSize> {
  static constexpr std::string_view name = "NewWindowSize";
  static constexpr std::array<EnumWord, 2> words{{{"default", {}}, {"last", {}}}};
};

enum class CursorStyle : uint8_t { Flame, Block, Beam, Underline };
template <>
struct EnumTable<CursorStyle> {
  static constexpr std::string_view name = "CursorStyle";
  static constexpr std::array<EnumWord, 4> words{
      {{"flame", {}}, {"block", {}}, {"beam", {}}, {"underline", {}}}};
};

enum class ScrollbarVisibility : uint8_t { System, Always, Never };
template <>
struct EnumTable<ScrollbarVisibility> {
  static constexpr std::string_view name = "ScrollbarVisibility";
  static constexpr std::array<EnumWord, 3> words{{{"system", {}}, {"always", {}}, {"never", {}}}};
};

enum class TemplateSplit : uint8_t { Right, Down };
template <>
struct EnumTable<TemplateSplit> {
  static constexpr std::string_view name = "TemplateSplit";
  static constexpr std::array<EnumWord, 2> words{{{"right", {}}, {"down", {}}}};
};

enum class TriggerTint : uint8_t { Danger, Warning, Success, Info };
template <>
struct EnumTable<TriggerTint> {
  static constexpr std::string_view name = "TriggerTint";
  static constexpr std::array<EnumWord, 4> words{
      {{"danger", {}}, {"warning", {}}, {"success", {}}, {"info", {}}}};
};

}  // namespace marlinth::config
