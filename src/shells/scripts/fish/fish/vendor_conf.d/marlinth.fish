# Marlinth shell integration for fish: marks each prompt, command line,
# command output and exit status, and reports the current folder, so that
# Marlinth shows commands as blocks.
#
# Marlinth loads this into the fish it starts. To load it by hand (on another
# computer, say), put this line in ~/.config/fish/config.fish:
#
#   marlinth shell-integration fish | source

# Marlinth put this file's folder first in XDG_DATA_DIRS so that fish finds
# it; take it out again, in every fish, so that programs started from here
# see the user's own value.
if set -q MARLINTH_FISH_XDG_DIR
    set -l __marlinth_kept
    for __marlinth_dir in (string split -- : "$XDG_DATA_DIRS")
        if test "$__marlinth_dir" != "$MARLINTH_FISH_XDG_DIR"
            set -a __marlinth_kept $__marlinth_dir
        end
    end
    if set -q MARLINTH_FISH_XDG_UNSET; or test (count $__marlinth_kept) -eq 0
        set -e XDG_DATA_DIRS
    else
        set -gx XDG_DATA_DIRS (string join -- : $__marlinth_kept)
    end
    set -e MARLINTH_FISH_XDG_DIR
    set -e MARLINTH_FISH_XDG_UNSET
end

if status is-interactive; and not set -q __marlinth_loaded; and test "$TERM" != dumb
    set -g __marlinth_loaded 1

    function __marlinth_report_folder --on-variable PWD
        printf '\e]7;file://%s%s\a' $hostname (string escape --style=url -- $PWD)
    end

    function __marlinth_preexec --on-event fish_preexec
        printf '\e]133;C;cmdline_url=%s\a' (string escape --style=url -- $argv[1])
        set -g __marlinth_running 1
    end

    function __marlinth_postexec --on-event fish_postexec
        set -l code $status
        set -e __marlinth_wrapped
        if set -q __marlinth_running
            printf '\e]133;D;%s\a' $code
            set -e __marlinth_running
        end
    end

    # Gives back the status it is handed, to rebuild $status and $pipestatus.
    function __marlinth_status
        return $argv[1]
    end

    # Wraps the prompt function in use, again whenever another one is chosen.
    # Reading the prompt function's text costs fish more than the rest of a
    # prompt, so it is read only when a command ran or the last prompt was
    # not drawn by the wrapper (`__marlinth_wrapped`, set by the wrapper and
    # taken back here and after each command).
    function __marlinth_wrap_prompt --on-event fish_prompt
        if set -q __marlinth_wrapped
            set -e __marlinth_wrapped
            return
        end
        if not set -q __marlinth_prompt_seen
            set -g __marlinth_prompt_seen 1
            __marlinth_report_folder
        end
        if functions -q fish_prompt; and string match -q '*__marlinth_marked_prompt*' -- (functions fish_prompt)
            return
        end
        functions -e __marlinth_user_prompt
        if functions -q fish_prompt
            functions -c fish_prompt __marlinth_user_prompt
        else
            function __marlinth_user_prompt
            end
        end
        function fish_prompt
            # __marlinth_marked_prompt
            set -l code $status
            set -l codes $pipestatus
            set -g __marlinth_wrapped 1
            printf '\e]133;A\a'
            # The user's prompt sees the last command's status and pipestatus:
            # a pipeline of two to five commands is rebuilt (negated when its
            # status is not its last command's, as "not a | b" leaves it).
            if set -q codes[2]; and not set -q codes[6]
                set -l pipeline (printf '__marlinth_status %d\n' $codes | string join ' | ')
                if test $code -ne $codes[-1]
                    set pipeline "not $pipeline"
                end
                eval $pipeline
            else
                __marlinth_status $code
            end
            __marlinth_user_prompt
            printf '\e]133;B\a'
        end
    end

    # Other computers may lack Marlinth's terminfo entry: ask which TERM to use.
    if test "$TERM" = marlinth; and set -q MARLINTH_CLI; and not functions -q ssh
        function ssh
            set -l term ("$MARLINTH_CLI" ssh-term -- $argv 2>/dev/null)
            or set term ''
            test -n "$term"; or set term xterm-256color
            TERM=$term command ssh $argv
        end
    end
    # sudo and friends may read terminfo from system folders only.
    if test "$TERM" = marlinth; and test -n "$MARLINTH_SUDO_TERM"
        for __marlinth_command in sudo su doas
            if not functions -q $__marlinth_command
                function $__marlinth_command -V __marlinth_command
                    TERM=$MARLINTH_SUDO_TERM command $__marlinth_command $argv
                end
            end
        end
    end
end
