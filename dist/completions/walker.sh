# The walker that bash and zsh share, in the syntax both accept. It reads the
# array `words` (the command name first) up to index `cword` (the word being
# completed, 0-based) and sets `cmd_path` (not `path`: zsh ties that to PATH),
# `position` (of the positional being typed) and `value_of` (the option whose
# value is being typed, if any). `_mirel_first` is where arrays start: 0 in
# bash, 1 in zsh.

# Whether the word is an option that takes the next word as its value: a
# long one, or a cluster of short flags that ends in a value letter.
_mirel_takes_value() {
  [[ $_mirel_value_long == *" $1 "* ]] && return 0
  [[ -n $_mirel_value_letters && $1 =~ ^-[$_mirel_flag_letters]*[$_mirel_value_letters]$ ]]
}

# Whether the word is the option whose values are the connected mice.
_mirel_is_device_option() {
  [[ -n $_mirel_device_long && $1 == "$_mirel_device_long" ]] && return 0
  [[ -n $_mirel_device_letter && $1 =~ ^-[$_mirel_flag_letters]*$_mirel_device_letter$ ]]
}

_mirel_walk() {
  local i=1 word ended=0
  cmd_path=$_mirel_root position=0 value_of=
  while (( i < cword )); do
    word=${words[_mirel_first + i]}
    i=$(( i + 1 ))
    if [[ -n $value_of ]]; then
      value_of=
      continue
    fi
    if (( ! ended )); then
      if [[ $word == -- ]]; then
        ended=1
        continue
      fi
      if [[ $word == -?* ]]; then
        _mirel_takes_value "$word" && value_of=$word
        continue
      fi
    fi
    _mirel_subcommands "$cmd_path"
    if [[ -n $REPLY && " $REPLY " == *" $word "* ]]; then
      cmd_path+=" $word"
      position=0
    else
      position=$(( position + 1 ))
    fi
  done
}

# What the positional at `position` of `cmd_path` takes: zone, command, value
# or nothing.
_mirel_positional_kind() {
  _mirel_positionals "$cmd_path"
  local count=${#_mirel_kinds[@]} kind=
  if (( position < count )); then
    kind=${_mirel_kinds[_mirel_first + position]}
  elif (( count > 0 )) && [[ ${_mirel_kinds[_mirel_first + count - 1]} == *+ ]]; then
    kind=${_mirel_kinds[_mirel_first + count - 1]}
  fi
  REPLY=${kind%+}
}

# The VID:PID of every connected supported mouse, each once, from `mirel list`
# run as typed; nothing when that fails.
_mirel_devices() {
  REPLY=$("${words[_mirel_first]}" list 2>/dev/null </dev/null | awk "$_mirel_devices_awk" | sort -u)
}
