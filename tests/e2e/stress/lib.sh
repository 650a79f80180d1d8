# Shared by the stress tests: starting real viewers on the private display, finding their
# windows, reading the registry back. Sourced by each test with the build folder as $1; every
# test runs inside tests/support/with-xsession.
set -u
BIN=$1
TV=$BIN/tarnview
REG=$BIN/tarnview-reg
RECALL=$BIN/tarnview-recall
PROBE=$BIN/stress_xprobe
LOCKER=$BIN/stress_reglock
WORK=$TARNVIEW_SESSION_DIR/stress
mkdir -p "$WORK"

SETTINGS='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
INSTANCES='HKLM\Software\Orrinvale\Tarnview'

source "$(dirname "${BASH_SOURCE[0]}")/../../support/own_child.sh"

started=()
# Ends the viewers this test started that are still running (its own children only).
stop_started() {
  local p
  for p in "${started[@]}"; do
    child_state "$p" >/dev/null || continue
    kill -CONT "$p" 2>/dev/null
    kill -KILL "$p" 2>/dev/null
  done
  for p in "${started[@]}"; do wait "$p" 2>/dev/null; done
  started=()
}
trap stop_started EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
note() { echo "-- $*" >&2; }

now_ms() { date +%s%3N; }

# Starts a viewer with the given arguments in the background; its pid goes to $last_pid, the
# file that gets its output to $last_out.
start_viewer() {
  local n=${#started[@]}
  last_out=$WORK/viewer.$n.out
  "$TV" "$@" >"$last_out" 2>&1 &
  last_pid=$!
  started+=("$last_pid")
}

# The mapped top-level windows of a process, one id per line (decimal). xdotool gives up on an X
# error when some other window goes away while it looks at it: such a search is made again.
windows_of() {
  local out err try
  for try in 1 2 3 4 5 6 7 8 9 10; do
    err=$(xdotool search --onlyvisible --pid "$1" 2>&1 >"$WORK/search.$$") && break
    case "$err" in *"X Error"*) sleep 0.05 ;; *) break ;; esac
  done
  sort -u "$WORK/search.$$"
  rm -f "$WORK/search.$$"
}

# Starts a viewer with the given arguments (one of them /Title=CAPTION) and waits up to 60 s for
# its window and then for its page, which gives the window that caption; a failure names the
# viewer $1 ("the viewer beside shows no window"). As start_viewer, the pid goes to $last_pid and
# the output file to $last_out; the window id goes to $last_window.
open_viewer() {
  local name=$1 arg caption=
  shift
  for arg in "$@"; do
    case "$arg" in /Title=*) caption=${arg#/Title=} ;; esac
  done
  start_viewer "$@"
  last_window=$(wait_window "$last_pid" 60) || fail "$name shows no window"
  wait_caption "$last_window" 60 "$caption" || fail "$name did not load its page"
}

# Closes window $1 of viewer pid $2 as its close box does; the viewer must end with status 0.
end_viewer() {
  close_window "$1"
  wait_exit "$2" 30 || fail "viewer $2 did not end when closed"
  [ "$exit_status" = 0 ] || fail "viewer $2 ended with status $exit_status"
}

# Waits up to $2 seconds (default 30) for a mapped window of pid $1; prints its id.
wait_window() {
  local pid=$1 limit=$(($(now_ms) + ${2:-30} * 1000)) w
  while [ "$(now_ms)" -lt "$limit" ]; do
    w=$(windows_of "$pid" | head -n1)
    if [ -n "$w" ]; then
      echo "$w"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Waits up to $2 seconds for window $1 to carry the caption $3 (set once its page has loaded).
wait_caption() {
  local limit=$(($(now_ms) + $2 * 1000))
  while [ "$(now_ms)" -lt "$limit" ]; do
    [ "$(xdotool getwindowname "$1" 2>/dev/null)" = "$3" ] && return 0
    sleep 0.1
  done
  return 1
}

# Whether pid $1 is this shell's child and runs: a zombie (ended, not yet reaped) counts as ended.
child_runs() {
  local state
  state=$(child_state "$1") && [ "$state" != Z ]
}

# Waits up to $2 seconds for pid $1 to end; its exit status goes to $exit_status.
wait_exit() {
  local pid=$1 limit=$(($(now_ms) + $2 * 1000))
  while child_runs "$pid"; do
    if [ "$(now_ms)" -ge "$limit" ]; then
      # Still running: not reaped, so its status is unknown.
      exit_status=
      return 1
    fi
    sleep 0.05
  done
  wait "$pid"
  exit_status=$?
  return 0
}

# Waits up to $2 seconds for file $1 to hold a line matching $3 (default: anything); fails
# naming it $4.
wait_for_file() {
  local limit=$(($(now_ms) + $2 * 1000))
  until grep -q -E -- "${3:-.}" "$1" 2>/dev/null; do
    [ "$(now_ms)" -lt "$limit" ] || fail "$4 did not come: $(cat "$1" 2>/dev/null)"
    sleep 0.02
  done
}

# Starts an X server of the test's own (Xvfb with the given options) on a free display; its
# pid goes to $own_xvfb, its display name (":N") to $own_display.
start_own_xvfb() {
  rm -f "$WORK/own-xvfb.fd"
  Xvfb -displayfd 6 -nolisten tcp "$@" 6>"$WORK/own-xvfb.fd" >/dev/null 2>&1 &
  own_xvfb=$!
  started+=("$own_xvfb")
  wait_for_file "$WORK/own-xvfb.fd" 15 . "the display of Xvfb"
  own_display=:$(head -n1 "$WORK/own-xvfb.fd")
}

# Asks window $1 to close as its close box does.
close_window() { "$PROBE" close "$1"; }

# The window responds: it answers the recall query within tarnview-recall's bound.
responds() { "$RECALL" --window "$1" query >/dev/null 2>&1; }

reg_get() { "$REG" get "$@" 2>/dev/null; }
reg_set() { "$REG" set "$@"; }
# Every start cold, for the scripts about a viewer's own process (killed, at the X server's
# limit): a start served by a spare viewer is only the viewer's stand-in, whose death closes the
# window cleanly, and a waiting spare holds X connections of its own.
spares_off() { reg_set 'HKCU\Software\Orrinvale\Tarnview' ResidentSeconds REG_DWORD 0; }

# The instance keys below HKLM\Software\Orrinvale\Tarnview, one per line.
instance_keys() { "$REG" list "$INSTANCES" 2>/dev/null | grep -c '\\$' || true; }

# The window id published for a raw command line, in decimal (0 if none).
published_window() {
  local key bytes
  key=$("$REG" list "$INSTANCES" 2>/dev/null | grep -F -x "$INSTANCES\\TarnviewMutex${1//\\/}\\") ||
    { echo 0; return; }
  bytes=$(reg_get "${key%\\}" HWND) || { echo 0; return; }
  set -- $bytes
  echo $((16#${4:-0}${3:-0}${2:-0}${1:-0}))
}

scripts_setting() { reg_get "$SETTINGS" Security_RunScripts || echo missing; }
# The script setting is $1; else fails, saying when ($2).
expect_setting() {
  [ "$(scripts_setting)" = "$1" ] || fail "$2: Security_RunScripts is $(scripts_setting), expected $1"
}

# The output file $1 of a viewer holds the text $2 exactly $3 times (default: at least once).
said() {
  local n
  n=$(grep -c -F -- "$2" "$1")
  if [ -n "${3:-}" ]; then
    [ "$n" = "$3" ] || fail "the viewer said \"$2\" $n times, expected $3: $(cat "$1")"
  else
    [ "$n" -ge 1 ] || fail "the viewer did not say \"$2\": $(cat "$1")"
  fi
}

# A page whose background shows as the given colour once it is drawn.
make_page() {
  local file=$1 title=$2 colour=${3:-2a9d8f}
  cat >"$file" <<HTML
<!DOCTYPE html>
<html><head><title>$title</title></head>
<body style="margin:0;background:#$colour"><p>$title</p></body></html>
HTML
}

# The end state after every viewer has gone: no instance key left, and the script setting back
# at $1. Then, with the setting off, one viewer started alone must turn it on and off again when
# it ends, which it does only when the shared viewer count has come back to 0.
check_clean_end() {
  local before=$1 page=$2 keys w
  keys=$(instance_keys)
  [ "$keys" = 0 ] || fail "$keys instance keys left behind: $("$REG" list "$INSTANCES")"
  [ "$(scripts_setting)" = "$before" ] ||
    fail "Security_RunScripts is $(scripts_setting) after the last viewer, was $before"
  reg_set "$SETTINGS" Security_RunScripts REG_BINARY "00 00 00 00"
  start_viewer "$page" /Title=Alone
  local alone=$last_pid
  w=$(wait_window "$alone" 60) || fail "the viewer started alone shows no window"
  wait_caption "$w" 60 Alone || fail "the viewer started alone did not load its page"
  [ "$(scripts_setting)" = "01 00 00 00" ] ||
    fail "Security_RunScripts is $(scripts_setting) while a viewer runs"
  close_window "$w"
  wait_exit "$alone" 30 || fail "the viewer started alone did not end when closed"
  [ "$(scripts_setting)" = "00 00 00 00" ] ||
    fail "the viewer started alone left Security_RunScripts at $(scripts_setting): the count did not come back to 0"
  [ "$(instance_keys)" = 0 ] || fail "the viewer started alone left its instance key"
}
