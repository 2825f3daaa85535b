# Shared part of the stand-ins for the Windows tools that tests put first on PATH.
#
# Environment:
#   KORVANE_TOOL_LOG           file that gets one line per call: the tool's name and its arguments,
#                              separated by tabs
#   KORVANE_TOOL_STATE         folder holding the simulated firewall rules and scheduled tasks
#                              (default: "tool-state" beside the log file)
#   KORVANE_TOOL_NOT_ELEVATED  "1": the caller has no administrator rights (net session fails, and
#                              so do firewall changes and task creation or deletion)
#   KORVANE_SIM_ELEVATED       "1": set by the simulated elevation prompt on the copy it starts; wins
#                              over KORVANE_TOOL_NOT_ELEVATED
#   KORVANE_TOOL_FAIL          space-separated "tool:verb" words whose calls fail as the real tool
#                              fails, e.g. "schtasks:/Create netsh:add"; "schtasks:/Delete:gone"
#                              makes a delete report the task missing (removed by someone else)

standin_record() {
    [ -n "${KORVANE_TOOL_LOG:-}" ] || return 0
    tab=$(printf '\t')
    line=$STANDIN_NAME
    for a in "$@"; do line="$line$tab$a"; done
    printf '%s\n' "$line" >>"$KORVANE_TOOL_LOG"
}

standin_state() {
    if [ -n "${KORVANE_TOOL_STATE:-}" ]; then
        dir=$KORVANE_TOOL_STATE
    elif [ -n "${KORVANE_TOOL_LOG:-}" ]; then
        dir=$(dirname "$KORVANE_TOOL_LOG")/tool-state
    else
        echo "$STANDIN_NAME stand-in: set KORVANE_TOOL_STATE or KORVANE_TOOL_LOG" >&2
        exit 99
    fi
    mkdir -p "$dir/$1"
    printf '%s' "$dir/$1"
}

standin_elevated() {
    [ "${KORVANE_SIM_ELEVATED:-}" = 1 ] && return 0
    [ "${KORVANE_TOOL_NOT_ELEVATED:-}" = 1 ] && return 1
    return 0
}

standin_fails() {
    case " ${KORVANE_TOOL_FAIL:-} " in
        *" $STANDIN_NAME:$1 "*) return 0 ;;
    esac
    return 1
}
