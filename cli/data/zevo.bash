# bash completion for zevo: commands and options come from the program's own help, so they never
# drift from what it takes.
_zevo_words() {
    # $1...: the command path (none, "adf", ...); prints its subcommands, or its options.
    "${COMP_WORDS[0]}" "$@" --help 2>/dev/null | awk '
        /^Subcommands:/ { sub_ = 1; next }
        sub_ && /^  [a-z]/ { print $1; next }
        { for (i = 1; i <= NF; ++i) if ($i ~ /^--[a-z]/) { split($i, p, /[ ,:=]/); print p[1] } }'
}

_zevo() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local path=() i
    for ((i = 1; i < COMP_CWORD; ++i)); do
        [[ ${COMP_WORDS[i]} == -* ]] && break
        path+=("${COMP_WORDS[i]}")
    done
    case $prev in
        --port) COMPREPLY=($(compgen -f -- "$cur") $(compgen -W "$(ls /dev/serial/by-id/* /dev/ttyUSB* /dev/ttyACM* 2>/dev/null)" -- "$cur")); return ;;
        --out|--record|--virtual|--dir|--pcap|--csv) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --udp) COMPREPLY=($(compgen -A hostname -S : -- "$cur")); compopt -o nospace 2>/dev/null; return ;;
        --local-port|--reply-source-port|--local-address) return ;;
        --protocol) COMPREPLY=($(compgen -W "tarkal modbus auto adlink adlink-cs" -- "$cur")); return ;;
        --parity|--new-parity) COMPREPLY=($(compgen -W "none odd even mark space" -- "$cur")); return ;;
    esac
    COMPREPLY=($(compgen -W "$(_zevo_words "${path[@]}")" -- "$cur"))
    [[ ${#COMPREPLY[@]} -eq 0 ]] && COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _zevo zevo
