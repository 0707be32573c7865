# bash completion for kiro-cli. The commands and each command's options are
# read from kiro-cli's own help, which is printed from its command table, so
# new commands and options complete without a change here.

_kiro_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local prog=${COMP_WORDS[0]}
    local words

    if ((COMP_CWORD == 1)); then
        words=$("$prog" --help 2>/dev/null | sed -n '/^Commands:/,/^$/s/^  \([a-z][-a-z]*\) .*/\1/p')
        COMPREPLY=($(compgen -W "$words help --help --version" -- "$cur"))
        return
    fi

    local command=${COMP_WORDS[1]}
    case $prev in
        --model)
            COMPREPLY=($(compgen -W "kiro-a kiro-i kiro-g" -- "$cur"))
            return ;;
        --port)
            COMPREPLY=($(compgen -f -- "${cur:-/dev/tty}"))
            return ;;
        --data)
            COMPREPLY=($(compgen -d -- "$cur"))
            return ;;
        -i | -o | --reference | --log)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --assign-conditions)
            COMPREPLY=($(compgen -W "yes no" -- "$cur"))
            return ;;
    esac
    if [[ $command == help ]]; then
        ((COMP_CWORD == 2)) || return
        words=$("$prog" --help 2>/dev/null | sed -n '/^Commands:/,/^$/s/^  \([a-z][-a-z]*\) .*/\1/p')
        COMPREPLY=($(compgen -W "$words" -- "$cur"))
        return
    fi

    local help
    help=$("$prog" "$command" --help 2>/dev/null) || return
    # Options: the help's indented lines that start with a dash.
    words=$(sed -n 's/^  \(--*[a-zA-Z][-a-zA-Z0-9]*\).*/\1/p' <<<"$help")
    # Right after the command, the choices its usage line lists
    # ("kiro-cli archive list|import|export ...").
    if ((COMP_CWORD == 2)); then
        words+=" $(sed -n 's/^Usage: [^ ]* [^ ]* \([a-z][a-z]*\(|[a-z][a-z]*\)\{1,\}\)\( .*\)\{0,1\}$/\1/p' <<<"$help" | tr '|' ' ')"
    fi
    COMPREPLY=($(compgen -W "$words" -- "$cur"))
    if ((${#COMPREPLY[@]} == 0)) && [[ $cur != -* ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -F _kiro_cli kiro-cli
