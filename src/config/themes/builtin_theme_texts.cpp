// The built-in palettes as theme texts, each with its origin, licence and
// attribution notice. The colours are the published ones, unchanged: a user
// who picks "nord" expects the palette they know from other programs.

#include "config/themes/builtin_theme_texts.hpp"

#include <array>

namespace marlinth::config::detail {
namespace {

// The toml delimiter of the raw string lets the text hold double quotes unescaped; it ends only at
// the same delimiter after a closing parenthesis. The # lines at the top are TOML comments, which
// a parser drops, so licence and notice count as data only through [source]: change both places
// together. This text sets each optional colour used in these texts: cursor_text repeats the
// background #1e1e2e, and selection_background repeats the cursor colour #f5e0dc.
constexpr std::string_view kCatppuccinMocha =
    R"toml(# Catppuccin Mocha: a dark theme from the Catppuccin palette.
# Palette: https://github.com/catppuccin/catppuccin (MIT); Copyright (c) 2021 Catppuccin.
# Values copied from the project's Alacritty port on 2026-10-07:
# https://github.com/catppuccin/alacritty/blob/main/catppuccin-mocha.toml
id = "catppuccin-mocha"
name = "Catppuccin Mocha"
family = "Catppuccin"
appearance = "dark"
pair = "catppuccin-latte"

[source]
project = "https://github.com/catppuccin/catppuccin"
file = "https://github.com/catppuccin/alacritty/blob/main/catppuccin-mocha.toml"
license = "MIT"
notice = "Copyright (c) 2021 Catppuccin"
retrieved = "2026-10-07"

[colors]
foreground = "#cdd6f4"
background = "#1e1e2e"
cursor = "#f5e0dc"
dim_foreground = "#7f849c"
bright_foreground = "#cdd6f4"
cursor_text = "#1e1e2e"
selection_background = "#f5e0dc"
selection_foreground = "#1e1e2e"
ansi = [
  "#45475a", "#f38ba8", "#a6e3a1", "#f9e2af", "#89b4fa", "#f5c2e7", "#94e2d5", "#bac2de",
  "#585b70", "#f38ba8", "#a6e3a1", "#f9e2af", "#89b4fa", "#f5c2e7", "#94e2d5", "#a6adc8",
]
)toml";

// The light partner of the text above: each names the other's id in pair, so renaming one id means
// editing both texts. The ansi list runs from pale to dark here: slot 0 is the light grey #bcc0cc
// and slot 7 the dark #5c5f77, the reverse of the dark partner. Slots 9 to 14 repeat slots 1 to 6,
// so the bright row differs only at its two ends, slots 8 and 15.
constexpr std::string_view kCatppuccinLatte =
    R"toml(# Catppuccin Latte: a light theme from the Catppuccin palette.
# Palette: https://github.com/catppuccin/catppuccin (MIT); Copyright (c) 2021 Catppuccin.
# Values copied from the project's Alacritty port on 2026-10-07:
# https://github.com/catppuccin/alacritty/blob/main/catppuccin-latte.toml
id = "catppuccin-latte"
name = "Catppuccin Latte"
family = "Catppuccin"
appearance = "light"
pair = "catppuccin-mocha"

[source]
project = "https://github.com/catppuccin/catppuccin"
file = "https://github.com/catppuccin/alacritty/blob/main/catppuccin-latte.toml"
license = "MIT"
notice = "Copyright (c) 2021 Catppuccin"
retrieved = "2026-10-07"

[colors]
foreground = "#4c4f69"
background = "#eff1f5"
cursor = "#dc8a78"
dim_foreground = "#8c8fa1"
bright_foreground = "#4c4f69"
cursor_text = "#eff1f5"
selection_background = "#dc8a78"
selection_foreground = "#eff1f5"
ansi = [
  "#bcc0cc", "#d20f39", "#40a02b", "#df8e1d", "#1e66f5", "#ea76cb", "#179299", "#5c5f77",
  "#acb0be", "#d20f39", "#40a02b", "#df8e1d", "#1e66f5", "#ea76cb", "#179299", "#6c6f85",
]
)toml";

// Gives just the three single colours and the ansi list; the dim, bright, cursor text and
// selection keys are left out rather than filled with guesses. The cursor has the foreground
// colour #c0caf5, which is also ansi slot 15. Slot 0, #15161e, is a little darker than the
// background #1a1b26, so a cell painted black still stands apart from an unpainted one.
constexpr std::string_view kTokyoNight =
    R"toml(# Tokyo Night: a dark theme from the Tokyo Night palette.
# Palette: https://github.com/folke/tokyonight.nvim (Apache-2.0); Tokyo Night, copyright (c) Folke Lemaitre, licensed under the Apache License, Version 2.0.
# Values copied from the project's Alacritty extra on 2026-10-07:
# https://github.com/folke/tokyonight.nvim/blob/main/extras/alacritty/tokyonight_night.toml
id = "tokyo-night"
name = "Tokyo Night"
family = "Tokyo Night"
appearance = "dark"
pair = "tokyo-night-day"

[source]
project = "https://github.com/folke/tokyonight.nvim"
file = "https://github.com/folke/tokyonight.nvim/blob/main/extras/alacritty/tokyonight_night.toml"
license = "Apache-2.0"
notice = "Tokyo Night, copyright (c) Folke Lemaitre, licensed under the Apache License, Version 2.0"
retrieved = "2026-10-07"

[colors]
foreground = "#c0caf5"
background = "#1a1b26"
cursor = "#c0caf5"
ansi = [
  "#15161e", "#f7768e", "#9ece6a", "#e0af68", "#7aa2f7", "#bb9af7", "#7dcfff", "#a9b1d6",
  "#414868", "#ff899d", "#9fe044", "#faba4a", "#8db0ff", "#c7a9ff", "#a4daff", "#c0caf5",
]
)toml";

// Shares 15 of its 16 ansi colours with "tokyo-night"; slot 0 is #1d202f instead of #15161e, and
// the background is #24283b instead of #1a1b26. Its pair is not mutual: it names
// "tokyo-night-day", whose own pair is "tokyo-night". Following pair twice from here therefore
// ends at the other dark theme, so code must not take pair as a way back.
constexpr std::string_view kTokyoNightStorm =
    R"toml(# Tokyo Night Storm: a dark theme from the Tokyo Night palette.
# Palette: https://github.com/folke/tokyonight.nvim (Apache-2.0); Tokyo Night, copyright (c) Folke Lemaitre, licensed under the Apache License, Version 2.0.
# Values copied from the project's Alacritty extra on 2026-10-07:
# https://github.com/folke/tokyonight.nvim/blob/main/extras/alacritty/tokyonight_storm.toml
id = "tokyo-night-storm"
name = "Tokyo Night Storm"
family = "Tokyo Night"
appearance = "dark"
pair = "tokyo-night-day"

[source]
project = "https://github.com/folke/tokyonight.nvim"
file = "https://github.com/folke/tokyonight.nvim/blob/main/extras/alacritty/tokyonight_storm.toml"
license = "Apache-2.0"
notice = "Tokyo Night, copyright (c) Folke Lemaitre, licensed under the Apache License, Version 2.0"
retrieved = "2026-10-07"

[colors]
foreground = "#c0caf5"
background = "#24283b"
cursor = "#c0caf5"
ansi = [
  "#1d202f", "#f7768e", "#9ece6a", "#e0af68", "#7aa2f7", "#bb9af7", "#7dcfff", "#a9b1d6",
  "#414868", "#ff899d", "#9fe044", "#faba4a", "#8db0ff", "#c7a9ff", "#a4daff", "#c0caf5",
]
)toml";

// The light partner named by two dark themes, while it can name only one itself, "tokyo-night".
// Changing this id means changing pair in both dark texts. As the background is light, slot 0 is
// the pale #b4b5b9 and slot 15 is the foreground #3760bf, so the white slots are the dark,
// readable ones.
constexpr std::string_view kTokyoNightDay =
    R"toml(# Tokyo Night Day: a light theme from the Tokyo Night palette.
# Palette: https://github.com/folke/tokyonight.nvim (Apache-2.0); Tokyo Night, copyright (c) Folke Lemaitre, licensed under the Apache License, Version 2.0.
# Values copied from the project's Alacritty extra on 2026-10-07:
# https://github.com/folke/tokyonight.nvim/blob/main/extras/alacritty/tokyonight_day.toml
id = "tokyo-night-day"
name = "Tokyo Night Day"
family = "Tokyo Night"
appearance = "light"
pair = "tokyo-night"

[source]
project = "https://github.com/folke/tokyonight.nvim"
file = "https://github.com/folke/tokyonight.nvim/blob/main/extras/alacritty/tokyonight_day.toml"
license = "Apache-2.0"
notice = "Tokyo Night, copyright (c) Folke Lemaitre, licensed under the Apache License, Version 2.0"
retrieved = "2026-10-07"

[colors]
foreground = "#3760bf"
background = "#e1e2e7"
cursor = "#3760bf"
ansi = [
  "#b4b5b9", "#f52a65", "#587539", "#8c6c3e", "#2e7de9", "#9854f1", "#007197", "#6172b0",
  "#a1a6c5", "#ff4774", "#5c8524", "#a27629", "#358aff", "#a463ff", "#007ea8", "#3760bf",
]
)toml";

// The ends of the ansi list are the theme's own base colours: slot 0 equals the background #282828
// and slot 15 the foreground #ebdbb2. Text drawn in slot 0 on the default background is therefore
// invisible, as the palette has it. Slots 1 to 6 and slot 8 are the same in the light partner; the
// bright slots 9 to 14 are the lighter variants, such as #fb4934 for red.
constexpr std::string_view kGruvboxDark =
    R"toml(# Gruvbox Dark: a dark theme from the Gruvbox palette.
# Palette: https://github.com/morhetz/gruvbox (MIT/X11); Gruvbox, copyright (c) 2012 Pavel Pertsev, MIT/X11 licence.
# Values copied from the project's Vim colour scheme on 2026-10-07:
# https://github.com/morhetz/gruvbox/blob/master/colors/gruvbox.vim
id = "gruvbox-dark"
name = "Gruvbox Dark"
family = "Gruvbox"
appearance = "dark"
pair = "gruvbox-light"

[source]
project = "https://github.com/morhetz/gruvbox"
file = "https://github.com/morhetz/gruvbox/blob/master/colors/gruvbox.vim"
license = "MIT/X11"
notice = "Gruvbox, copyright (c) 2012 Pavel Pertsev, MIT/X11 licence"
retrieved = "2026-10-07"

[colors]
foreground = "#ebdbb2"
background = "#282828"
cursor = "#ebdbb2"
ansi = [
  "#282828", "#cc241d", "#98971a", "#d79921", "#458588", "#b16286", "#689d6a", "#a89984",
  "#928374", "#fb4934", "#b8bb26", "#fabd2f", "#83a598", "#d3869b", "#8ec07c", "#ebdbb2",
]
)toml";

// Slot 0 is again the background, here the pale #fbf1c7, and slot 15 the foreground #3c3836, so
// black and white swap roles against the dark partner. The bright slots 9 to 14 are darker than
// slots 1 to 6, not lighter: red goes from #cc241d to #9d0006, which gives more contrast on a
// light background.
constexpr std::string_view kGruvboxLight =
    R"toml(# Gruvbox Light: a light theme from the Gruvbox palette.
# Palette: https://github.com/morhetz/gruvbox (MIT/X11); Gruvbox, copyright (c) 2012 Pavel Pertsev, MIT/X11 licence.
# Values copied from the project's Vim colour scheme on 2026-10-07:
# https://github.com/morhetz/gruvbox/blob/master/colors/gruvbox.vim
id = "gruvbox-light"
name = "Gruvbox Light"
family = "Gruvbox"
appearance = "light"
pair = "gruvbox-dark"

[source]
project = "https://github.com/morhetz/gruvbox"
file = "https://github.com/morhetz/gruvbox/blob/master/colors/gruvbox.vim"
license = "MIT/X11"
notice = "Gruvbox, copyright (c) 2012 Pavel Pertsev, MIT/X11 licence"
retrieved = "2026-10-07"

[colors]
foreground = "#3c3836"
background = "#fbf1c7"
cursor = "#3c3836"
ansi = [
  "#fbf1c7", "#cc241d", "#98971a", "#d79921", "#458588", "#b16286", "#689d6a", "#7c6f64",
  "#928374", "#9d0006", "#79740e", "#b57614", "#076678", "#8f3f71", "#427b58", "#3c3836",
]
)toml";

// The bright half of this list is not a brighter copy of the first half. Slots 10, 11, 12 and 14
// are greys of the palette: "bright green" is #586e75, and slot 12, #839496, is the foreground
// itself. Slot 8 equals the background #002b36, so bright black text can't be seen on it. The
// cursor #93a1a1 differs from the foreground and is the same as slot 14.
constexpr std::string_view kSolarizedDark =
    R"toml(# Solarized Dark: a dark theme from the Solarized palette.
# Palette: https://github.com/altercation/solarized (MIT); Copyright (c) 2011 Ethan Schoonover.
# Values copied from the palette table of the project's README on 2026-10-07:
# https://github.com/altercation/solarized/blob/master/README.md
id = "solarized-dark"
name = "Solarized Dark"
family = "Solarized"
appearance = "dark"
pair = "solarized-light"

[source]
project = "https://github.com/altercation/solarized"
file = "https://github.com/altercation/solarized/blob/master/README.md"
license = "MIT"
notice = "Copyright (c) 2011 Ethan Schoonover"
retrieved = "2026-10-07"

[colors]
foreground = "#839496"
background = "#002b36"
cursor = "#93a1a1"
ansi = [
  "#073642", "#dc322f", "#859900", "#b58900", "#268bd2", "#d33682", "#2aa198", "#eee8d5",
  "#002b36", "#cb4b16", "#586e75", "#657b83", "#839496", "#6c71c4", "#93a1a1", "#fdf6e3",
]
)toml";

// The 16 ansi colours are identical to the dark partner's, in the same order; only foreground,
// background and cursor change. A correction to one list therefore belongs in both. On this
// background it is slot 15, #fdf6e3, that vanishes instead of slot 8, and the foreground #657b83
// is slot 11.
constexpr std::string_view kSolarizedLight =
    R"toml(# Solarized Light: a light theme from the Solarized palette.
# Palette: https://github.com/altercation/solarized (MIT); Copyright (c) 2011 Ethan Schoonover.
# Values copied from the palette table of the project's README on 2026-10-07:
# https://github.com/altercation/solarized/blob/master/README.md
id = "solarized-light"
name = "Solarized Light"
family = "Solarized"
appearance = "light"
pair = "solarized-dark"

[source]
project = "https://github.com/altercation/solarized"
file = "https://github.com/altercation/solarized/blob/master/README.md"
license = "MIT"
notice = "Copyright (c) 2011 Ethan Schoonover"
retrieved = "2026-10-07"

[colors]
foreground = "#657b83"
background = "#fdf6e3"
cursor = "#586e75"
ansi = [
  "#073642", "#dc322f", "#859900", "#b58900", "#268bd2", "#d33682", "#2aa198", "#eee8d5",
  "#002b36", "#cb4b16", "#586e75", "#657b83", "#839496", "#6c71c4", "#93a1a1", "#fdf6e3",
]
)toml";

// Both rows of the ansi list are the same, so slot n and slot n + 8 give one colour: red is
// #e06c75 in slot 1 and in slot 9. Bold or bright text can't be told apart by colour alone in this
// theme. Slot 0 is the background #282c34 and slot 7 the foreground #dcdfe4.
constexpr std::string_view kOneHalfDark =
    R"toml(# One Half Dark: a dark theme from the One Half palette.
# Palette: https://github.com/sonph/onehalf (MIT); Copyright (c) 2016 Son A. Pham.
# Values copied from the project's iTerm2 colours on 2026-10-07:
# https://github.com/sonph/onehalf/blob/master/iterm/OneHalfDark.itermcolors
id = "one-half-dark"
name = "One Half Dark"
family = "One Half"
appearance = "dark"
pair = "one-half-light"

[source]
project = "https://github.com/sonph/onehalf"
file = "https://github.com/sonph/onehalf/blob/master/iterm/OneHalfDark.itermcolors"
license = "MIT"
notice = "Copyright (c) 2016 Son A. Pham"
retrieved = "2026-10-07"

[colors]
foreground = "#dcdfe4"
background = "#282c34"
cursor = "#dcdfe4"
ansi = [
  "#282c34", "#e06c75", "#98c379", "#e5c07b", "#61afef", "#c678dd", "#56b6c2", "#dcdfe4",
  "#282c34", "#e06c75", "#98c379", "#e5c07b", "#61afef", "#c678dd", "#56b6c2", "#dcdfe4",
]
)toml";

// The two ansi rows repeat each other here too. Black stays dark in this light theme: slot 0 is
// the foreground #383a42 and slot 7 the background #fafafa, whereas "gruvbox-light" puts its
// background in slot 0. No rule about which slot matches the background holds for all the light
// themes.
constexpr std::string_view kOneHalfLight =
    R"toml(# One Half Light: a light theme from the One Half palette.
# Palette: https://github.com/sonph/onehalf (MIT); Copyright (c) 2016 Son A. Pham.
# Values copied from the project's iTerm2 colours on 2026-10-07:
# https://github.com/sonph/onehalf/blob/master/iterm/OneHalfLight.itermcolors
id = "one-half-light"
name = "One Half Light"
family = "One Half"
appearance = "light"
pair = "one-half-dark"

[source]
project = "https://github.com/sonph/onehalf"
file = "https://github.com/sonph/onehalf/blob/master/iterm/OneHalfLight.itermcolors"
license = "MIT"
notice = "Copyright (c) 2016 Son A. Pham"
retrieved = "2026-10-07"

[colors]
foreground = "#383a42"
background = "#fafafa"
cursor = "#383a42"
ansi = [
  "#383a42", "#e45649", "#50a14f", "#c18401", "#0184bc", "#a626a4", "#0997b3", "#fafafa",
  "#383a42", "#e45649", "#50a14f", "#c18401", "#0184bc", "#a626a4", "#0997b3", "#fafafa",
]
)toml";

// There is no pair key, since no text here is its light counterpart; a reader of the theme format
// has to accept its absence. The text sets bright_foreground, #ffffff, equal to slot 15, but no
// dim_foreground: the optional colours are independent of each other. The plain foreground #f8f8f2
// is slot 7.
constexpr std::string_view kDracula = R"toml(# Dracula: a dark theme from the Dracula palette.
# Palette: https://github.com/dracula/dracula-theme (MIT); Copyright (c) 2016 Dracula Theme.
# Values copied from the project's Alacritty port on 2026-10-07:
# https://github.com/dracula/alacritty/blob/master/dracula.toml
id = "dracula"
name = "Dracula"
family = "Dracula"
appearance = "dark"

[source]
project = "https://github.com/dracula/dracula-theme"
file = "https://github.com/dracula/alacritty/blob/master/dracula.toml"
license = "MIT"
notice = "Copyright (c) 2016 Dracula Theme"
retrieved = "2026-10-07"

[colors]
foreground = "#f8f8f2"
background = "#282a36"
cursor = "#f8f8f2"
bright_foreground = "#ffffff"
ansi = [
  "#21222c", "#ff5555", "#50fa7b", "#f1fa8c", "#bd93f9", "#ff79c6", "#8be9fd", "#f8f8f2",
  "#6272a4", "#ff6e6e", "#69ff94", "#ffffa5", "#d6acff", "#ff92df", "#a4ffff", "#ffffff",
]
)toml";

// Also without a pair. It is the opposite case to the text above: dim_foreground is given and
// bright_foreground is not. Slots 9 to 13 repeat slots 1 to 5, but slot 14, #8fbcbb, differs from
// slot 6, #88c0d0, so the bright row can't be derived from the normal one.
constexpr std::string_view kNord = R"toml(# Nord: a dark theme from the Nord palette.
# Palette: https://github.com/nordtheme/nord (MIT); Copyright (c) 2016-present Sven Greb.
# Values copied from the project's Alacritty port on 2026-10-07:
# https://github.com/nordtheme/alacritty/blob/main/src/nord.toml
id = "nord"
name = "Nord"
family = "Nord"
appearance = "dark"

[source]
project = "https://github.com/nordtheme/nord"
file = "https://github.com/nordtheme/alacritty/blob/main/src/nord.toml"
license = "MIT"
notice = "Copyright (c) 2016-present Sven Greb"
retrieved = "2026-10-07"

[colors]
foreground = "#d8dee9"
background = "#2e3440"
cursor = "#d8dee9"
dim_foreground = "#a5abb6"
ansi = [
  "#3b4252", "#bf616a", "#a3be8c", "#ebcb8b", "#81a1c1", "#b48ead", "#88c0d0", "#e5e9f0",
  "#4c566a", "#bf616a", "#a3be8c", "#ebcb8b", "#81a1c1", "#b48ead", "#8fbcbb", "#eceff4",
]
)toml";

// The order here is the order in which the themes are parsed and listed, so moving an entry moves
// it in the built-in list. A new palette needs its constant, an entry here and a larger count.
// With too many entries the code doesn't compile, but with too few the remaining elements are
// silently empty views, which would be handed to the parser as theme texts.
constexpr std::array<std::string_view, 13> kTexts = {
    kCatppuccinMocha, kCatppuccinLatte, kTokyoNight,    kTokyoNightStorm, kTokyoNightDay,
    kGruvboxDark,     kGruvboxLight,    kSolarizedDark, kSolarizedLight,  kOneHalfDark,
    kOneHalfLight,    kDracula,         kNord,
};

}  // namespace

// The span points at constants with static storage, so it and the views in it stay valid for the
// whole run and may be kept without copying.
std::span<const std::string_view> builtin_theme_texts() {
  return kTexts;
}

}  // namespace marlinth::config::detail
