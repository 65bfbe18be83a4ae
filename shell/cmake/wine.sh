#!/usr/bin/env bash
# Runs the build's Windows programs under Wine, in a prefix and home of the build's own:
#   wine.sh <area> start         make the prefix if needed and keep one wineserver for the run
#   wine.sh <area> stop          end that wineserver and every program of the prefix
#   wine.sh <area> run <exe> ... run a program
set -euo pipefail
area=$1 action=$2
shift 2
export WINEPREFIX="$area/prefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
export HOME="$area/home" TMPDIR="$area/tmp"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" "$TMPDIR"
case "$action" in
  start)
    mkdir -p "$WINEPREFIX"
    wineserver -k 2>/dev/null || true   # one left from an earlier run would not stay up
    # Stays up while programs come and go, and ends by itself a while after the last one.
    wineserver -p30 </dev/null >/dev/null 2>&1
    [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
    # The system's services start with the first program and live as long as the server: started
    # here, they hold none of a test's output open. (cmd by its full path: a bare name is found
    # through Wine's start program, a step that now and then fails.)
    wine 'C:\windows\system32\cmd.exe' /c exit 0 </dev/null >/dev/null 2>&1
    ;;
  stop) wineserver -k 2>/dev/null || true ;;
  run) exec wine "$@" ;;
  *) echo "wine.sh: unknown action $action" >&2; exit 2 ;;
esac
