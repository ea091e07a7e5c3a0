#!/usr/bin/env bash
# Runs a program on the current X display under openbox, as a desktop would show it, and exits with
# the program's status. Without openbox the program runs alone.
#   bash scripts/with-window-manager.sh PROGRAM [ARGS...]
set -uo pipefail
if ! command -v openbox >/dev/null; then
  exec "$@"
fi
ready=$(mktemp -u "${TMPDIR:-/tmp}/wm-ready.XXXXXX")
openbox --sm-disable --startup "touch $ready" >/dev/null 2>&1 &
wm=$!
# A window mapped before the manager runs would be adopted late, at another place.
for _ in $(seq 50); do [ -e "$ready" ] && break; sleep 0.1; done
[ -e "$ready" ] || echo "with-window-manager: openbox did not start within 5 s; going on without it" >&2
rm -f "$ready"
"$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $rc
