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
  __marlinth_bash=$((BASH_VERSINFO[0] * 100 + BASH_VERSINFO[1]))

  # Percent-encodes $1 into __marlinth_encoded, without a subshell. A C0
  # control or DEL in a folder name must not end the folder report early.
  __marlinth_encode() {
    local text=$1 code hex char
    text=${text//"%"/%25}
    text=${text//";"/%3B}
    text=${text//" "/%20}
    text=${text//"#"/%23}
    text=${text//"?"/%3F}
    if [[ $text == *[[:cntrl:]]* ]]; then
      for code in {1..31} 127; do
        printf -v hex '%02X' "$code"
        # shellcheck disable=SC2059
        printf -v char "\\x$hex"
        text=${text//"$char"/%$hex}
      done
    fi
    __marlinth_encoded=$text
  }

  # The folder changed since it was last reported.
  __marlinth_report_folder() {
    __marlinth_reported_pwd=$PWD
    __marlinth_encode "$PWD"
    builtin printf '\e]7;file://%s%s\a' "${HOSTNAME-}" "$__marlinth_encoded"
  }

  # bash-preexec before 0.6 runs its hooks ahead of ours and loses $?.
  __marlinth_preexec_status() {
    if [[ ${PROMPT_COMMAND-} == __bp_precmd_invoke_cmd* ]]; then
      __marlinth_status=$__bp_last_ret_value
    fi
  }

  # PS1 changed since it was last marked: marked unless it holds the marks.
  __marlinth_mark_prompt() {
    if [[ $PS1 != *$'\e]133;A'* ]]; then
      PS1='\['$'\e]133;A\a''\]'"$PS1"'\['$'\e]133;B\a''\]'
    fi
    __marlinth_marked_ps1=$PS1
    __marlinth_end_format='\e]133;D;%s\a'
  }

  # The work of every prompt, in two parts: the last command's end mark and
  # the folder, ahead of the user's PROMPT_COMMAND; the prompt's marks, after
  # anything that rebuilds PS1. bash copies a function's whole body at each
  # call and spends thousands of instructions on each command it runs, so
  # when nothing changed a prompt costs one test and the mark's write, and
  # the rest lives in functions of their own. The end mark's format stays
  # empty until a prompt was marked (the first prompt follows no command).
  # The last marked PS1 always holds the start mark, so a PS1 equal to it
  # needs no look inside.
  __marlinth_end_format=
  __marlinth_reported_pwd=
  __marlinth_marked_ps1=$'\e]133;A'

  # shellcheck disable=SC2059 # the format is ours: empty or the end mark
  __marlinth_end() {
    __marlinth_status=$?
    # bash before 4.4 marks the output's start in a DEBUG trap (below).
    __marlinth_output_started=1
    if [[ -z ${__bp_last_ret_value-} && $PWD == "$__marlinth_reported_pwd" ]]; then
      builtin printf "$__marlinth_end_format" "$__marlinth_status"
    else
      __marlinth_end_slowly
    fi
    return "$__marlinth_status"
  }

  # shellcheck disable=SC2059
  __marlinth_end_slowly() {
    [[ -z ${__bp_last_ret_value-} ]] || __marlinth_preexec_status
    builtin printf "$__marlinth_end_format" "$__marlinth_status"
    [[ $PWD == "$__marlinth_reported_pwd" ]] || __marlinth_report_folder
  }

  __marlinth_prompt() {
    __marlinth_status=$?
    [[ $PS1 == "$__marlinth_marked_ps1" && -n $__marlinth_end_format ]] || __marlinth_mark_prompt
    __marlinth_output_started=
    return "$__marlinth_status"
  }

  # Both parts, when the user has no PROMPT_COMMAND: called with the status
  # ($? in PROMPT_COMMAND's text), which costs bash less than a command that
  # saves it. From bash 5.2 on, bash gives $? back after PROMPT_COMMAND, so
  # the prompt still shows the command's status without our handing it on.
  # Each test costs bash about as much as the mark's write, so one `case`
  # tells whether anything changed: of the folder and PS1 as
  # "/LENGTH/FOLDERPS1" (the folder's length keeps another folder and PS1
  # from passing for the pair), after bash-preexec's saved status, which is
  # empty unless bash-preexec runs, and is a number then, so that a saved
  # status never matches. The pair is kept once both were brought up to
  # date, and so only after a prompt was marked: the end mark is then due.
  __marlinth_settled=
  __marlinth_end_and_prompt() {
    case ${__bp_last_ret_value-}/${#PWD}/$PWD$PS1 in
      "$__marlinth_settled") builtin printf '\e]133;D;%s\a' "$1" ;;
      *) __marlinth_end_and_prompt_slowly "$1" ;;
    esac
  }

  __marlinth_end_and_prompt_slowly() {
    __marlinth_status=$1
    __marlinth_end_slowly
    __marlinth_prompt
    __marlinth_settled=/${#PWD}/$PWD$PS1
  }

  __marlinth_is_array() {
    local attributes=
    if ((__marlinth_bash >= 404)); then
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
  elif [[ -z ${PROMPT_COMMAND-} ]] && ((__marlinth_bash >= 502)); then
    PROMPT_COMMAND='__marlinth_end_and_prompt $?'
  else
    # shellcheck disable=SC2178
    PROMPT_COMMAND=__marlinth_end$'\n'${PROMPT_COMMAND-}$'\n'__marlinth_prompt
  fi

  # Where the output starts: PS0 is printed once a command line is read.
  if ((__marlinth_bash >= 404)); then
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
