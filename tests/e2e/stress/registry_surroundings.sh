#!/bin/bash
# The registry and the runtime folder against what lies beside them or happens to them while
# real viewers run. Each mode ends with the registry sound by SQLite's own check.
#
#   registry_surroundings.sh BUILD foreign-log  another database's write-ahead log beside the
#                                               registry when a viewer starts
#   registry_surroundings.sh BUILD truncated    the registry truncated to nothing while a viewer
#                                               runs, then the viewer closed
#   registry_surroundings.sh BUILD lock-files   five viewers of distinct command lines, closed
source "$(dirname "$0")/lib.sh" "$1"
mode=$2
OFF="00 00 00 00"
ON="01 00 00 00"
page=$WORK/surroundings.htm
make_page "$page" Surroundings 264653

# SQLite's verdict on a database file and its application id ("ok 1414943303" for a registry).
verdict() {
  python3 - "$1" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
print(db.execute("PRAGMA integrity_check").fetchone()[0], db.execute("PRAGMA application_id").fetchone()[0])
PY
}
SOUND="ok $((0x54565247))"
expect_sound() { [ "$(verdict "$TARNVIEW_REGISTRY")" = "$SOUND" ] || fail "$1: the registry is $(verdict "$TARNVIEW_REGISTRY")"; }

case "$mode" in
  foreign-log)
    reg_set "$SETTINGS" Security_RunScripts REG_BINARY "$OFF" || fail "cannot make the registry"
    reg_set 'HKCU\Software\Stress' Kept REG_SZ kept
    python3 - "$WORK/foreign.db" <<'PY' || fail "cannot make the other database"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA journal_mode = WAL")
db.execute("CREATE TABLE other(x)")
db.execute("INSERT INTO other VALUES ('theirs')")
with open(sys.argv[1] + "-wal", "rb") as log, open(sys.argv[1] + ".log", "wb") as copy:
    copy.write(log.read())
PY
    cp "$WORK/foreign.db.log" "$TARNVIEW_REGISTRY-wal"
    open_viewer "the viewer Foreign" "$page" /Title=Foreign
    pid=$last_pid out=$last_out w=$last_window
    expect_setting "$ON" "while the viewer runs"
    end_viewer "$w" "$pid"
    said "$out" "the write-ahead log beside it does not belong to it: not replayed, kept as $TARNVIEW_REGISTRY-wal.set-aside-" 1
    expect_setting "$OFF" "after the viewer"
    [ "$(reg_get 'HKCU\Software\Stress' Kept)" = kept ] || fail "a value of the registry was lost"
    cmp -s "$WORK/foreign.db.log" "$TARNVIEW_REGISTRY"-wal.set-aside-* || fail "the log set aside is not the one that was there"
    expect_sound "after the viewer"
    check_clean_end "$OFF" "$page"
    echo "PASS: another database's log was set aside, not replayed; the setting came back off"
    ;;

  truncated)
    reg_set "$SETTINGS" Security_RunScripts REG_BINARY "$OFF" || fail "cannot make the registry"
    open_viewer "the viewer Truncated" "$page" /Title=Truncated
    pid=$last_pid out=$last_out w=$last_window
    expect_setting "$ON" "while the viewer runs"
    : >"$TARNVIEW_REGISTRY"
    end_viewer "$w" "$pid"
    size=$(stat -c %s "$TARNVIEW_REGISTRY")
    [ "$size" = 0 ] || fail "the viewer wrote $size bytes into the truncated registry"
    said "$out" "registry $TARNVIEW_REGISTRY was truncated or overwritten while in use" 1
    next=$("$REG" get 'HKLM\Software\Microsoft\Windows\CurrentVersion' ProgramFilesDir 2>&1 >/dev/null)
    reg_get 'HKLM\Software\Microsoft\Windows\CurrentVersion' ProgramFilesDir >/dev/null ||
      fail "the next program did not make a new registry"
    grep -q -F "belongs to no registry (the file is empty): not replayed" <<<"$next" ||
      fail "the next program did not say what it found: $next"
    expect_sound "after the next program"
    check_clean_end missing "$page"
    echo "PASS: the truncated registry was not written over; the next program made it anew and said so"
    ;;

  lock-files)
    count() { find "$TARNVIEW_RUNTIME_DIR" -maxdepth 1 -name 'mutex-*.lock' 2>/dev/null | wc -l; }
    # Lock files that nobody holds: left behind. (A waiting spare viewer holds one of its own.)
    count_left() {
      local f n=0
      for f in "$TARNVIEW_RUNTIME_DIR"/mutex-*.lock; do
        [ -e "$f" ] && flock -n -x "$f" true && n=$((n + 1))
      done
      echo $n
    }
    before=$(count_left)
    pids=() windows=()
    for i in 1 2 3 4 5; do
      open_viewer "the viewer Line$i" "$page" "/Title=Line$i"
      pid=$last_pid out=$last_out w=$last_window
      pids+=("$pid") windows+=("$w")
    done
    during=$(count)
    [ "$during" -ge 5 ] || fail "five viewers hold $during lock files"
    for i in 0 1 2 3 4; do
      w=${windows[$i]} pid=${pids[$i]}
      end_viewer "$w" "$pid"
    done
    after=$(count_left)
    note "lock files: $before before, $during while five viewers ran, $after left after"
    [ "$after" = "$before" ] || fail "$((after - before)) lock files left: $(ls "$TARNVIEW_RUNTIME_DIR")"
    expect_sound "after the viewers"
    echo "PASS: five viewers of distinct command lines left no lock file ($before before, $after after)"
    ;;

  *) fail "unknown mode $mode" ;;
esac
