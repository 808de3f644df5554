# Marlinth starts zsh with ZDOTDIR pointing here, so that zsh reads this file
# first. Put the user's ZDOTDIR back, read the user's own .zshenv, then load
# the integration beside this file; .zprofile, .zshrc and .zlogin are then
# read from the user's folder as usual.
if [[ -n ${MARLINTH_ZSH_ZDOTDIR+x} ]]; then
  export ZDOTDIR=$MARLINTH_ZSH_ZDOTDIR
  unset MARLINTH_ZSH_ZDOTDIR
else
  unset ZDOTDIR
fi
typeset -g __marlinth_zsh_file=${${(%):-%x}:A:h}/marlinth.zsh
{
  [[ -r ${ZDOTDIR-$HOME}/.zshenv ]] && source ${ZDOTDIR-$HOME}/.zshenv
} always {
  if [[ -o interactive && -r $__marlinth_zsh_file ]]; then
    source $__marlinth_zsh_file
  fi
  unset __marlinth_zsh_file
}
