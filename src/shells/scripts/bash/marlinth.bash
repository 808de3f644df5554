# shellcheck shell=bash
# Marlinth shell integration for bash 4 and later: marks each prompt, command
# line, command output and exit status, and reports the current folder, so
# that Marlinth shows commands as blocks.
#
# Marlinth loads this into the bash it starts. To load it by hand (on another
# computer, say), put this line at the end of ~/.bashrc:
#
#   eval "$(marlinth shell-integration bash)"

# Started by Marlinth, bash ran in POSIX mode only to read this file through
# ENV. Leave POSIX mode and read the start-up files bash would have read.
if [[ -n ${MARLINTH_BASH_INJECT+x} ]]; then
  set +o posix
  shopt -u inherit_errexit 2>/dev/null
  __marlinth_inject=$MARLINTH_BASH_INJECT
  unset MARLINTH_BASH_INJECT ENV
  if [[ -n ${MARLINTH_BASH_ENV+x} ]]; then
    export ENV="$MARLINTH_BASH_ENV"
    unset MARLINTH_BASH_ENV
  fi
  if [[ -n ${MARLINTH_BASH_HISTFILE+x} ]]; then
    if [[ -z ${HISTFILE-} || $HISTFILE == "$HOME/.sh_history" ]]; then
      HISTFILE="$HOME/.bash_history"
    fi
    export -n HISTFILE
    unset MARLINTH_BASH_HISTFILE
  fi
  # Sourced here, at the top level, not in a function: declarations in the
  # user's files must stay global.
  if shopt -q login_shell; then
    if [[ $__marlinth_inject != *--noprofile* ]]; then
      # shellcheck disable=SC1091
      [[ -r /etc/profile ]] && . /etc/profile
      for __marlinth_file in "$HOME/.bash_profile" "$HOME/.bash_login" "$HOME/.profile"; do
        if [[ -r $__marlinth_file ]]; then
          # shellcheck disable=SC1090
          . "$__marlinth_file"
          break
        fi
      done
    fi
  elif [[ $__marlinth_inject != *--norc* ]]; then
    for __marlinth_file in /etc/bash.bashrc /etc/bash/bashrc; do
      if [[ -r $__marlinth_file ]]; then
        # shellcheck disable=SC1090
        . "$__marlinth_file"
        break
      fi
    done
    __marlinth_file=${MARLINTH_BASH_RCFILE:-$HOME/.bashrc}
    # shellcheck disable=SC1090
    [[ -r $__marlinth_file ]] && . "$__marlinth_file"
  fi
  unset MARLINTH_BASH_RCFILE __marlinth_inject __marlinth_file
fi

if [[ $- == *i* && -z ${__marlinth_loaded-} && ${TERM-} != dumb ]]; then
  __marlinth_loaded=1

  # The control characters and their codes, made once: a C0 control or DEL in
  # a folder name must not end the folder report early.
  __marlinth_controls=()
  __marlinth_control_codes=()
  for __marlinth_code in {1..31} 127; do
    printf -v __marlinth_hex '%02X' "$__marlinth_code"
    # shellcheck disable=SC2059
    printf -v __marlinth_char "\\x$__marlinth_hex"
    __marlinth_controls+=("$__marlinth_char")
    __marlinth_control_codes+=("$__marlinth_hex")
  done
  unset __marlinth_code __marlinth_hex __marlinth_char

  # Percent-encodes $1 into __marlinth_encoded, without a subshell.
  __marlinth_encode() {
    local text=$1 i
    text=${text//"%"/%25}
    text=${text//";"/%3B}
    text=${text//" "/%20}
    text=${text//"#"/%23}
    text=${text//"?"/%3F}
    if [[ $text == *[[:cntrl:]]* ]]; then
      for i in "${!__marlinth_controls[@]}"; do
        text=${text//"${__marlinth_controls[i]}"/%${__marlinth_control_codes[i]}}
      done
    fi
    __marlinth_encoded=$text
  }

  # First in PROMPT_COMMAND: the end of the last command, and the folder.
  __marlinth_end() {
    local status=$?
    # bash-preexec before 0.6 runs its hooks ahead of ours and loses $?.
    if [[ ${PROMPT_COMMAND-} == __bp_precmd_invoke_cmd* && -n ${__bp_last_ret_value-} ]]; then
      status=$__bp_last_ret_value
    fi
    __marlinth_output_started=1
    if [[ -n ${__marlinth_prompted-} ]]; then
      builtin printf '\e]133;D;%s\a' "$status"
    fi
    if [[ $PWD != "${__marlinth_reported_pwd-}" ]]; then
      __marlinth_reported_pwd=$PWD
      __marlinth_encode "$PWD"
      builtin printf '\e]7;file://%s%s\a' "${HOSTNAME-}" "$__marlinth_encoded"
    fi
    return "$status"
  }

  # Last in PROMPT_COMMAND, after anything that rebuilds PS1: the prompt's
  # start and end marks, inside bash's non-printing brackets.
  __marlinth_prompt() {
    local status=$?
    if [[ $PS1 != *$'\e]133;A'* ]]; then
      PS1='\['$'\e]133;A\a''\]'"$PS1"'\['$'\e]133;B\a''\]'
    fi
    __marlinth_prompted=1
    __marlinth_output_started=
    return "$status"
  }

  __marlinth_is_array() {
    local attributes=
    if ((BASH_VERSINFO[0] * 100 + BASH_VERSINFO[1] >= 404)); then
      eval "attributes=\${$1@a}"
    fi
    [[ $attributes == *a* ]]
  }

  if [[ -n ${_ble_edit_PS1_adjusted+x} ]]; then
    if __marlinth_is_array _ble_edit_PROMPT_COMMAND; then
      _ble_edit_PROMPT_COMMAND=(__marlinth_end "${_ble_edit_PROMPT_COMMAND[@]}" __marlinth_prompt)
    else
      # shellcheck disable=SC2178
      _ble_edit_PROMPT_COMMAND=__marlinth_end$'\n'${_ble_edit_PROMPT_COMMAND-}$'\n'__marlinth_prompt
    fi
    if declare -F ble/prompt/clear >/dev/null; then ble/prompt/clear; fi
  elif __marlinth_is_array PROMPT_COMMAND; then
    PROMPT_COMMAND=(__marlinth_end "${PROMPT_COMMAND[@]}" __marlinth_prompt)
  else
    # shellcheck disable=SC2178
    PROMPT_COMMAND=__marlinth_end$'\n'${PROMPT_COMMAND-}$'\n'__marlinth_prompt
  fi

  # Where the output starts: PS0 is printed once a command line is read.
  if ((BASH_VERSINFO[0] * 100 + BASH_VERSINFO[1] >= 404)); then
    PS0=${PS0-}$'\e]133;C\a'
  elif [[ -z $(trap -p DEBUG) ]]; then
    # Older bash has no PS0: the first command of each line that is not ours.
    __marlinth_before_command() {
      [[ -n ${__marlinth_output_started-} ]] && return
      case $BASH_COMMAND in
        __marlinth_*) return ;;
      esac
      __marlinth_output_started=1
      builtin printf '\e]133;C\a'
    }
    trap __marlinth_before_command DEBUG
  fi

  # Other computers may lack Marlinth's terminfo entry: ask which TERM to use.
  if [[ ${TERM-} == marlinth && -n ${MARLINTH_CLI-} ]] && ! declare -F ssh >/dev/null; then
    ssh() {
      local term
      term=$("$MARLINTH_CLI" ssh-term -- "$@" 2>/dev/null) || term=
      TERM=${term:-xterm-256color} command ssh "$@"
    }
  fi
  # sudo and friends may read terminfo from system folders only.
  if [[ ${TERM-} == marlinth && -n ${MARLINTH_SUDO_TERM-} ]]; then
    if ! declare -F sudo >/dev/null; then
      sudo() { TERM=$MARLINTH_SUDO_TERM command sudo "$@"; }
    fi
    if ! declare -F su >/dev/null; then
      su() { TERM=$MARLINTH_SUDO_TERM command su "$@"; }
    fi
    if ! declare -F doas >/dev/null; then
      doas() { TERM=$MARLINTH_SUDO_TERM command doas "$@"; }
    fi
  fi
fi
