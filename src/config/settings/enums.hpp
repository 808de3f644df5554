/*
 * Ties each settings enumeration to the words that stand for it outside the program. An enum is
 * followed by a full specialization of EnumTable, which holds its name, its words in the
 * enumerators' order and, for a few, a description of the whole. A value goes out through word_of,
 * as in to_json, where the position picks the word: CopyPaste is 1 and gives "copy_paste". The
 * pairing is by place alone, so a new enumerator and its word have to go in at the same place, and
 * the size of the array has to grow with them.
 */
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
// The specialization has to stand before any use of EnumTable<RightClick>, since a template can't
// be specialized for a type once it has been instantiated for it.
template <>
struct EnumTable<RightClick> {
  // Written by hand, so renaming the C++ type leaves this text as it was.
  static constexpr std::string_view name = "RightClick";
  // The size guards one way only: a third entry wouldn't compile, but a size larger than the list
  // would leave empty words at the end without an error.
  static constexpr std::array<EnumWord, 2> words{
      {{"menu", "The menu, with the actions of the command under the pointer."},
       {"copy_paste", "Copy the selection; with none, paste."}}};
};

// Ask is first and so the empty value. With Allow in its place, a field left empty would mean
// giving the text without a question.
enum class ClipboardRead : uint8_t { Ask, Allow, Deny };
template <>
struct EnumTable<ClipboardRead> {
  static constexpr std::string_view name = "ClipboardRead";
  static constexpr std::array<EnumWord, 3> words{
      {{"ask", "Ask each time, naming the program."},
       {"allow", "Always give the text."},
       {"deny", "Never give it: the program gets an empty clipboard."}}};
};

enum class TabBar : uint8_t { Auto, Always, Vertical };
template <>
struct EnumTable<TabBar> {
  static constexpr std::string_view name = "TabBar";
  static constexpr std::array<EnumWord, 3> words{
      {{"auto", "A bar at the top once there's more than one tab."},
       {"always", "A bar at the top, always."},
       {"vertical", "A sidebar on the left."}}};
};

// Off is 2 here but 0 in ToastLevel and 1 in Bell, so zero can't be taken to mean "off" across
// these enums.
enum class Gutter : uint8_t { Status, Full, Off };
template <>
struct EnumTable<Gutter> {
  static constexpr std::string_view name = "Gutter";
  static constexpr std::array<EnumWord, 3> words{
      {{"status", "A check or a cross for each command."},
       {"full",
        "Also the exit code, how long the command ran (from a second) and when it started\n(once a "
        "minute, and under the pointer)."},
       {"off", "No gutter."}}};
};

// The values widen in order: Away adds the idle time to what Unseen covers, and Always covers
// every notification.
enum class AlertWhen : uint8_t { Unseen, Away, Always };
template <>
struct EnumTable<AlertWhen> {
  static constexpr std::string_view name = "AlertWhen";
  // Only some of the tables have this member. A full specialization inherits nothing from the
  // general template, so code that reads the description for any enum has to test for it first.
  static constexpr std::string_view description = "When the alert command runs (D139).";
  static constexpr std::array<EnumWord, 3> words{
      {{"unseen", "For a pane you can't see: its window in the background or its tab hidden."},
       {"away",
        "For a pane you can't see, and for any while Marlinth has had no key or click for "
        "2\nminutes."},
       {"always", "For every notification."}}};
};

// Ordered from least to most, and the descriptions build on one another: "Confirmations too" is
// meant on top of what "minimal" shows.
enum class ToastLevel : uint8_t { Off, Minimal, Medium, Detailed };
template <>
struct EnumTable<ToastLevel> {
  static constexpr std::string_view name = "ToastLevel";
  static constexpr std::array<EnumWord, 4> words{
      {{"off", "None."},
       {"minimal", "Only what you couldn't see otherwise."},
       {"medium", "Confirmations too."},
       {"detailed", "And what to do next."}}};
};

enum class ToastPosition : uint8_t { BottomRight, BottomLeft, TopRight, TopLeft };
template <>
struct EnumTable<ToastPosition> {
  static constexpr std::string_view name = "ToastPosition";
  // These words are joined with a hyphen, while RightClick's "copy_paste" has an underscore. As
  // words are matched byte for byte, "bottom_right" isn't found.
  static constexpr std::array<EnumWord, 4> words{{{"bottom-right", "Bottom right."},
                                                  {"bottom-left", "Bottom left."},
                                                  {"top-right", "Top right."},
                                                  {"top-left", "Top left."}}};
};

enum class CmdClink : uint8_t { Auto, Inject, Off };
template <>
struct EnumTable<CmdClink> {
  static constexpr std::string_view name = "CmdClink";
  static constexpr std::array<EnumWord, 3> words{
      {{"auto", "Use Clink when it's already loaded into every cmd."},
       {"inject", "Load an installed Clink into Marlinth's cmd only."},
       {"off", "Never use Clink."}}};
};

enum class SshTerminfo : uint8_t { Fallback, Install };
template <>
struct EnumTable<SshTerminfo> {
  static constexpr std::string_view name = "SshTerminfo";
  static constexpr std::array<EnumWord, 2> words{
      {{"fallback", "Hosts without Marlinth's entry are told \"xterm-256color\"."},
       {"install", "Install Marlinth's entry on a host the first time you connect to it."}}};
};

// None comes first, so the empty value leaves both Option keys typing characters.
enum class OptionAsAlt : uint8_t { None, Left, Right, Both };
template <>
struct EnumTable<OptionAsAlt> {
  static constexpr std::string_view name = "OptionAsAlt";
  static constexpr std::array<EnumWord, 4> words{{{"none", "Both Option keys type characters."},
                                                  {"left", "The left Option key is Alt."},
                                                  {"right", "The right Option key is Alt."},
                                                  {"both", "Both Option keys are Alt."}}};
};

enum class Bell : uint8_t { Attention, Off };
template <>
struct EnumTable<Bell> {
  static constexpr std::string_view name = "Bell";
  static constexpr std::array<EnumWord, 2> words{
      {{"attention", "Mark the pane and its tab for attention until you look at it."},
       {"off", "Nothing."}}};
};

enum class AiProvider : uint8_t { Anthropic, Openai, OpenaiCompatible };
template <>
struct EnumTable<AiProvider> {
  static constexpr std::string_view name = "AiProvider";
  static constexpr std::string_view description = "An API a model speaks.";
  // The first two words have an empty description, so whatever shows these texts has to cope with
  // a word that has none.
  static constexpr std::array<EnumWord, 3> words{
      {{"anthropic", {}},
       {"openai", {}},
       {"openai-compatible",
        "Any server that speaks OpenAI's API: Ollama, LM Studio, OpenRouter, Azure-style."}}};
};

// Off doesn't mean silence: as its description has it, an update is still announced, and only the
// download and the install are left to the user.
enum class UpdateInstall : uint8_t { Automatic, Ask, Off };
template <>
struct EnumTable<UpdateInstall> {
  static constexpr std::string_view name = "UpdateInstall";
  static constexpr std::array<EnumWord, 3> words{
      {{"automatic", "Downloaded in the background, installed at the next restart."},
       {"ask", "Asked before downloading."},
       {"off", "Only said, with the download to install by hand."}}};
};

enum class UpdateChannel : uint8_t { Stable, Beta };
template <>
struct EnumTable<UpdateChannel> {
  static constexpr std::string_view name = "UpdateChannel";
  static constexpr std::array<EnumWord, 2> words{
      {{"stable", "Releases."}, {"beta", "Pre-releases too."}}};
};

enum class NewWindowSize : uint8_t { Default, Last };
template <>
struct EnumTable<NewWindowSize> {
  // The first description below speaks of "the columns and rows above", so it reads right only
  // where this setting is shown after those two.
  static constexpr std::string_view name = "NewWindowSize";
  static constexpr std::array<EnumWord, 2> words{
      {{"default", "The columns and rows above."},
       {"last", "The size of the window you last resized."}}};
};

// Flame, not the plain block, is position 0 and so the empty value.
enum class CursorStyle : uint8_t { Flame, Block, Beam, Underline };
template <>
struct EnumTable<CursorStyle> {
  static constexpr std::string_view name = "CursorStyle";
  static constexpr std::array<EnumWord, 4> words{
      {{"flame", "The flame from Marlinth's logo: a block whose top narrows to a point."},
       {"block", "A block over the character."},
       {"beam", "A thin bar before the character."},
       {"underline", "A line under the character."}}};
};

enum class ScrollbarVisibility : uint8_t { System, Always, Never };
template <>
struct EnumTable<ScrollbarVisibility> {
  static constexpr std::string_view name = "ScrollbarVisibility";
  static constexpr std::array<EnumWord, 3> words{
      {{"system", "Follow the system: while scrolling, or always if the system says so."},
       {"always", "Always visible when there's history."},
       {"never", "Never shown."}}};
};

enum class TemplateSplit : uint8_t { Right, Down };
template <>
struct EnumTable<TemplateSplit> {
  static constexpr std::string_view name = "TemplateSplit";
  static constexpr std::string_view description =
      "Where a kept tab's panes go beside its first (D144).";
  static constexpr std::array<EnumWord, 2> words{
      {{"right", "Side by side."}, {"down", "One over the other."}}};
};

enum class TriggerTint : uint8_t { Danger, Warning, Success, Info };
template <>
struct EnumTable<TriggerTint> {
  static constexpr std::string_view name = "TriggerTint";
  static constexpr std::string_view description = "The colors a trigger can tint a match in.";
  // Here all four descriptions are empty, and the table's own description is the only explanation.
  static constexpr std::array<EnumWord, 4> words{
      {{"danger", {}}, {"warning", {}}, {"success", {}}, {"info", {}}}};
};

}  // namespace marlinth::config
