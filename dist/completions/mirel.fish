# mirel's completions for fish, made by its build from dist/completions/mirel.fish
# and the command-line grammar's tables; do not edit.

# The command being typed and the position of the positional at the cursor,
# from the words before it: two lines.
function __mirel_state
    set -l tokens (commandline -opc)
    set -l path mirel
    set -l position 0
    set -l value_next 0
    set -l ended 0
    for word in $tokens[2..-1]
        if test $value_next = 1
            set value_next 0
            continue
        end
        if test $ended = 0
            if test "$word" = --
                set ended 1
                continue
            end
            if string match -qr -- '^-.' $word
                if __mirel_takes_value $word
                    set value_next 1
                end
                continue
            end
        end
        if contains -- $word (__mirel_subcommands $path)
            set path "$path $word"
            set position 0
        else
            set position (math $position + 1)
        end
    end
    echo $path
    echo $position
end

function __mirel_takes_value
    contains -- $argv[1] $__mirel_value_long; and return 0
    test -n "$__mirel_value_letters"; and string match -qr -- "^-[$__mirel_flag_letters]*[$__mirel_value_letters]\$" $argv[1]
end

# Whether the command being typed is the one given (its words after mirel).
function __mirel_in
    set -l state (__mirel_state)
    test "$state[1]" = (string join ' ' -- mirel $argv)
end

# Whether the positional at the cursor takes the given kind (zone, command).
function __mirel_takes
    set -l state (__mirel_state)
    set -l kinds (__mirel_positionals $state[1])
    set -l count (count $kinds)
    set -l index (math $state[2] + 1)
    set -l kind
    if test $index -le $count
        set kind $kinds[$index]
    else if test $count -gt 0; and string match -q -- '*+' $kinds[-1]
        set kind $kinds[-1]
    end
    set kind (string replace -r -- '\+$' '' "$kind")
    test "$kind" = "$argv[1]"
end

# What a help command names: the subcommands of the command it belongs to.
function __mirel_help_targets
    set -l state (__mirel_state)
    __mirel_subcommands (string replace -r -- ' [^ ]+$' '' $state[1])
end

# The VID:PID of every connected supported mouse, each once, from `mirel list`
# run as typed; nothing when that fails.
function __mirel_devices
    set -l exe (commandline -opc)[1]
    $exe list 2>/dev/null </dev/null | awk $__mirel_devices_awk | sort -u
end

complete -c mirel -f
complete -c mirel -n '__mirel_takes zone' -a '$__mirel_zones'
complete -c mirel -n '__mirel_takes command' -a '(__mirel_help_targets)'

# @grammar@
