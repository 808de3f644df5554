# Run by sh inside a WSL distribution when Marlinth opens it: starts the
# user's login shell with the Marlinth integration loaded from the folder
# MARLINTH_WSL_DIR names (the integration folder as the distribution sees it).
dir=${MARLINTH_WSL_DIR-}
unset MARLINTH_WSL_DIR
shell=$(getent passwd "$(id -un)" | cut -d: -f7)
[ -x "$shell" ] || shell=/bin/sh
[ -n "$dir" ] || exec "$shell" -l

case ${shell##*/} in
zsh)
  if [ -n "${ZDOTDIR+x}" ]; then
    MARLINTH_ZSH_ZDOTDIR=$ZDOTDIR
    export MARLINTH_ZSH_ZDOTDIR
  fi
  ZDOTDIR=$dir/zsh
  export ZDOTDIR
  ;;
fish)
  MARLINTH_FISH_XDG_DIR=$dir/fish
  export MARLINTH_FISH_XDG_DIR
  if [ -n "${XDG_DATA_DIRS-}" ]; then
    XDG_DATA_DIRS=$dir/fish:$XDG_DATA_DIRS
  else
    XDG_DATA_DIRS=$dir/fish:/usr/local/share:/usr/share
    MARLINTH_FISH_XDG_UNSET=1
    export MARLINTH_FISH_XDG_UNSET
  fi
  export XDG_DATA_DIRS
  ;;
bash)
  # shellcheck disable=SC2016
  major=$("$shell" -c 'printf %s "${BASH_VERSINFO[0]}"' 2>/dev/null)
  case $major in
  '' | *[!0-9]*) major=0 ;;
  esac
  if [ "$major" -ge 4 ]; then
    if [ -n "${ENV+x}" ]; then
      MARLINTH_BASH_ENV=$ENV
      export MARLINTH_BASH_ENV
    fi
    ENV=$dir/bash/marlinth.bash
    MARLINTH_BASH_INJECT=1
    export ENV MARLINTH_BASH_INJECT
    if [ -z "${HISTFILE+x}" ]; then
      MARLINTH_BASH_HISTFILE=1
      export MARLINTH_BASH_HISTFILE
    fi
    exec "$shell" --posix -l
  fi
  ;;
esac
exec "$shell" -l
