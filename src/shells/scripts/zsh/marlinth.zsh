# Marlinth shell integration for zsh: marks each prompt, command line, command
# output and exit status, and reports the current folder, so that Marlinth
# shows commands as blocks.
#
# Marlinth loads this into the zsh it starts. To load it by hand (on another
# computer, say), put this line at the end of ~/.zshrc:
#
#   eval "$(marlinth shell-integration zsh)"

if [[ -o interactive && -z ${__marlinth_loaded-} && ${TERM-} != dumb ]]; then
  typeset -g __marlinth_loaded=1
  # Powerlevel10k marks its own prompt when asked; its marks would otherwise
  # be lost when it redraws.
  typeset -g POWERLEVEL9K_TERM_SHELL_INTEGRATION=${POWERLEVEL9K_TERM_SHELL_INTEGRATION-true}

  # The control characters and their codes, made once: a C0 control or DEL in
  # a folder name or a command line must not end its mark early.
  typeset -ga __marlinth_controls __marlinth_control_codes
  () {
    local code
    for code in {1..31} 127; do
      __marlinth_controls+=(${(#)code})
      __marlinth_control_codes+=(${(l:2::0:)$(( [##16] code ))})
    done
  }

  # Percent-encodes $1 into REPLY.
  __marlinth_encode() {
    local text=$1 i
    text=${text//"%"/%25}
    text=${text//";"/%3B}
    text=${text//" "/%20}
    text=${text//"#"/%23}
    text=${text//"?"/%3F}
    if [[ $text == *[[:cntrl:]]* ]]; then
      for i in {1..${#__marlinth_controls}}; do
        text=${text//"${__marlinth_controls[i]}"/%${__marlinth_control_codes[i]}}
      done
    fi
    REPLY=$text
  }

  # First of the precmd hooks: the end of the command that ran, and the folder.
  # The hooks run at every prompt, so what they do there needs no `if`, `local`
  # or `return`: zsh masks and unmasks signals around each of those commands,
  # system calls that cost more than the rest of the hooks together.
  __marlinth_end() {
    __marlinth_status=$?
    [[ -z ${__marlinth_running-} ]] || {
      builtin printf '\e]133;D;%d\a' $__marlinth_status
      __marlinth_running=
    }
    [[ $PWD == "${__marlinth_reported_pwd-}" ]] || {
      __marlinth_reported_pwd=$PWD
      local REPLY
      __marlinth_encode "$PWD"
      builtin printf '\e]7;file://%s%s\a' "$HOST" "$REPLY"
    }
  }

  # The prompt's marks, and the last PS1 the prompt hook saw with both of
  # them (so it always holds both): a prompt nobody changed since is known by
  # one comparison.
  typeset -g __marlinth_prompt_start=$'%{\e]133;A\e\\%}' __marlinth_prompt_end=$'%{\e]133;B\e\\%}'
  typeset -g __marlinth_marked_ps1=$__marlinth_prompt_start$__marlinth_prompt_end

  # Last of the precmd hooks, after anything that rebuilds the prompt.
  __marlinth_prompt() {
    [[ $PS1 == "$__marlinth_marked_ps1" || ! -o prompt_percent ]] || {
      if [[ $PS1 != *"$__marlinth_prompt_start"* || $PS1 != *"$__marlinth_prompt_end"* ]]; then
        PS1=${PS1//"$__marlinth_prompt_start"/}
        PS1=${PS1//"$__marlinth_prompt_end"/}
        PS1=$__marlinth_prompt_start$PS1$__marlinth_prompt_end
      fi
      __marlinth_marked_ps1=$PS1
    }
  }

  # Each function call costs zsh a fresh heap (memory mapped and unmapped),
  # most of what the hooks cost at a prompt: with no hooks of the user's to
  # run between them, one function does the work of both.
  functions[__marlinth_end_and_prompt]=${functions[__marlinth_end]}$'\n'${functions[__marlinth_prompt]}

  __marlinth_preexec() {
    local REPLY
    __marlinth_encode "$1"
    builtin printf '\e]133;C;cmdline_url=%s\a' "$REPLY"
    __marlinth_running=1
  }

  # At the first prompt, after the user's .zshrc has added its own hooks: ours
  # go around them.
  __marlinth_install() {
    local hooks=(${precmd_functions:#__marlinth_install})
    if (( ${#hooks} )); then
      precmd_functions=(__marlinth_end $hooks __marlinth_prompt)
    else
      precmd_functions=(__marlinth_end_and_prompt)
    fi
    preexec_functions+=(__marlinth_preexec)
    __marlinth_end
    __marlinth_prompt
  }
  typeset -ga precmd_functions preexec_functions
  precmd_functions+=(__marlinth_install)

  # Other computers may lack Marlinth's terminfo entry: ask which TERM to use.
  if [[ ${TERM-} == marlinth && -n ${MARLINTH_CLI-} ]] && (( ! ${+functions[ssh]} )); then
    ssh() {
      local term
      term=$("$MARLINTH_CLI" ssh-term -- "$@" 2>/dev/null) || term=
      TERM=${term:-xterm-256color} command ssh "$@"
    }
  fi
  # sudo and friends may read terminfo from system folders only.
  if [[ ${TERM-} == marlinth && -n ${MARLINTH_SUDO_TERM-} ]]; then
    (( ${+functions[sudo]} )) || sudo() { TERM=$MARLINTH_SUDO_TERM command sudo "$@"; }
    (( ${+functions[su]} )) || su() { TERM=$MARLINTH_SUDO_TERM command su "$@"; }
    (( ${+functions[doas]} )) || doas() { TERM=$MARLINTH_SUDO_TERM command doas "$@"; }
  fi
fi
