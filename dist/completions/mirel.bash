# shellcheck shell=bash
# mirel's completions for bash, made by its build from dist/completions/mirel.bash,
# the walker shared with zsh and the command-line grammar's tables; do not edit.

_mirel_first=0

# @grammar@

# @walker@

# Sets COMPREPLY to the words of the first argument that begin with `cur`.
_mirel_offer() {
  mapfile -t COMPREPLY < <(compgen -W "$1" -- "$cur")
}

_mirel() {
  local -a words=()
  local cword=0 i piece
  # bash splits a word at the colons of COMP_WORDBREAKS; join the pieces
  # again so that a VID:PID is one word.
  for (( i = 0; i <= COMP_CWORD && i < ${#COMP_WORDS[@]}; i++ )); do
    piece=${COMP_WORDS[i]}
    if (( ${#words[@]} > 1 )) && [[ $piece == : || ${words[${#words[@]} - 1]} == *: ]]; then
      words[${#words[@]} - 1]+=$piece
    else
      words+=("$piece")
    fi
  done
  cword=$(( ${#words[@]} - 1 ))
  (( COMP_CWORD >= ${#COMP_WORDS[@]} )) && { words+=(""); cword=$(( cword + 1 )); }
  local cur=${words[cword]} cmd_path position value_of
  _mirel_walk
  COMPREPLY=()

  if [[ -n $value_of ]]; then
    if _mirel_is_device_option "$value_of"; then
      _mirel_devices
      _mirel_offer "$REPLY"
      # bash replaces only the text after the word's last colon.
      if [[ $cur == *:* && $COMP_WORDBREAKS == *:* ]]; then
        local prefix=${cur%"${cur##*:}"}
        COMPREPLY=("${COMPREPLY[@]#"$prefix"}")
      fi
    fi
    return 0
  fi
  if [[ $cur == -* ]]; then
    _mirel_options "$cmd_path"
    _mirel_offer "$REPLY"
    return 0
  fi
  _mirel_subcommands "$cmd_path"
  if [[ -n $REPLY ]]; then
    _mirel_offer "$REPLY"
    return 0
  fi
  _mirel_positional_kind
  case $REPLY in
    zone) _mirel_offer "$_mirel_zones" ;;
    command)
      _mirel_subcommands "${cmd_path% *}"
      _mirel_offer "$REPLY"
      ;;
  esac
  return 0
}
complete -F _mirel mirel
