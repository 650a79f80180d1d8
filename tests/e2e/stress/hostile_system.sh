#!/bin/bash
# The user's script setting and the one-window rule on a busy, full or hostile system. Each mode
# ends with the setting back at the user's value and no instance key left.
#
#   hostile_system.sh BUILD busy-end        the registry locked by another program at Escape
#   hostile_system.sh BUILD full-end        the registry's disk full at Escape (root: a tmpfs)
#   hostile_system.sh BUILD refused-folder  overlapping viewers, runtime folder refused five ways
#   hostile_system.sh BUILD foreign-object  overlapping viewers after another user made shared
#                                           objects first (root: setpriv)
#   hostile_system.sh BUILD locked-start    the registry locked (readers too, and writers only)
#                                           for 20 s when the viewer starts
#   hostile_system.sh BUILD stale-keys      keys of viewers that are gone, one naming a live
#                                           window of another program
mode=$2
if [ "$mode" = full-end ] && [ -z "${HOSTILE_IN_NS:-}" ]; then
  [ "$(id -u)" = 0 ] || { echo "SKIP: a full disk needs root for a tmpfs"; exit 77; }
  unshare -m true 2>/dev/null || { echo "SKIP: no mount namespace"; exit 77; }
  # A mount namespace of the test's own: the small file system goes with it.
  HOSTILE_IN_NS=1 exec unshare -m "$0" "$@"
fi
source "$(dirname "$0")/lib.sh" "$1"

OFF="00 00 00 00"
ON="01 00 00 00"
set_setting() { reg_set "$SETTINGS" Security_RunScripts REG_BINARY "$1"; }
escape() { xdotool windowactivate --sync "$1" key --clearmodifiers Escape; }
# Starts the registry lock ($1 seconds, $2 writer|readers) and waits until it is held.
lock_registry() {
  "$LOCKER" "$TARNVIEW_REGISTRY" "$1" "$2" >"$WORK/lock.out" 2>&1 &
  locker=$!
  started+=("$locker")
  local limit=$(($(now_ms) + 15000))
  until grep -q locked "$WORK/lock.out"; do
    [ "$(now_ms)" -lt "$limit" ] || fail "the registry lock was not taken: $(cat "$WORK/lock.out")"
    kill -0 "$locker" 2>/dev/null || fail "the registry locker ended: $(cat "$WORK/lock.out")"
    sleep 0.05
  done
}
unlock_registry() {
  kill -TERM "$locker" 2>/dev/null
  wait "$locker" 2>/dev/null
}
# A viewer that ends while the registry cannot be written leaves the restore owed; the next
# viewer pays it when it starts and puts the setting back when it ends.
next_viewer_pays() {
  local before=$1 p
  open_viewer "the viewer Next" "$page" /Title=Next
  expect_setting "$ON" "while the next viewer runs"
  end_viewer "$last_window" "$last_pid"
  expect_setting "$before" "after the next viewer"
  [ "$(instance_keys)" = 0 ] || fail "instance keys left: $("$REG" list "$INSTANCES")"
}

page=$WORK/hostile.htm
make_page "$page" Hostile
page2=$WORK/hostile2.htm
make_page "$page2" Hostile2

case "$mode" in
  busy-end)
    set_setting "$OFF"
    open_viewer "the viewer Busy" "$page" /Title=Busy
    w=$last_window pid=$last_pid out=$last_out
    expect_setting "$ON" "while the viewer runs"
    lock_registry 600 writer
    t0=$(now_ms)
    escape "$w"
    wait_exit "$pid" 60 || fail "the viewer did not end after Escape with the registry locked"
    note "ended $(($(now_ms) - t0)) ms after Escape, status $exit_status, setting $(scripts_setting), $(instance_keys) keys"
    [ "$exit_status" = 0 ] || fail "status $exit_status"
    said "$out" "is locked by another program"
    said "$out" "the script setting could not be given back"
    unlock_registry
    next_viewer_pays "$OFF"
    ;;

  full-end)
    full=$WORK/full
    mkdir -p "$full"
    mount -t tmpfs -o size=1m tmpfs "$full" || { echo "SKIP: cannot mount a tmpfs"; exit 77; }
    export TARNVIEW_REGISTRY=$full/registry.db
    set_setting "$OFF"
    open_viewer "the viewer Full" "$page" /Title=Full
    w=$last_window pid=$last_pid out=$last_out
    expect_setting "$ON" "while the viewer runs"
    dd if=/dev/zero of="$full/filler" bs=4k >/dev/null 2>&1
    t0=$(now_ms)
    escape "$w"
    wait_exit "$pid" 60 || fail "the viewer did not end after Escape on a full disk"
    note "ended $(($(now_ms) - t0)) ms after Escape, status $exit_status, setting $(scripts_setting), $(instance_keys) keys"
    [ "$exit_status" = 0 ] || fail "status $exit_status"
    if [ "$(scripts_setting)" = "$ON" ]; then said "$out" "the script setting could not be given back"; fi
    rm -f "$full/filler"
    note "after the space is freed: setting $(scripts_setting)"
    next_viewer_pays "$OFF"
    ;;

  refused-folder)
    real=$WORK/real-run
    mkdir -m 0700 -p "$real"
    variants="open symlink file toolong"
    [ "$(id -u)" = 0 ] && variants="$variants foreign"
    for v in $variants; do
      case $v in
        open) dir=$WORK/open-run; mkdir -p "$dir"; chmod 0777 "$dir" ;;
        symlink) dir=$WORK/link-run; ln -sfn "$real" "$dir" ;;
        file) dir=$WORK/file-run; : >"$dir" ;;
        toolong) dir=$WORK/$(printf 'x%.0s' $(seq 1 5000)) ;;
        foreign) dir=$WORK/foreign-run; mkdir -m 0700 -p "$dir"; chown nobody "$dir" ;;
      esac
      set_setting "$OFF"
      TARNVIEW_RUNTIME_DIR=$dir open_viewer "the viewer A-$v" "$page" "/Title=A-$v"
      a=$last_pid wa=$last_window
      said "$last_out" "runtime folder"
      TARNVIEW_RUNTIME_DIR=$dir open_viewer "the viewer B-$v" "$page2" "/Title=B-$v"
      b=$last_pid wb=$last_window
      expect_setting "$OFF" "$v folder, two viewers open (the setting is left as it is)"
      end_viewer "$wa" "$a"
      expect_setting "$OFF" "$v folder, the first viewer ended"
      end_viewer "$wb" "$b"
      expect_setting "$OFF" "$v folder, both ended"
      [ "$(instance_keys)" = 0 ] || fail "$v folder: keys left: $("$REG" list "$INSTANCES")"
      note "$v folder: setting $(scripts_setting) throughout, no key left"
    done
    ;;

  foreign-object)
    [ "$(id -u)" = 0 ] || { echo "SKIP: another user's objects need root"; exit 77; }
    command -v setpriv >/dev/null || { echo "SKIP: no setpriv"; exit 77; }
    as_other() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
    run=$TARNVIEW_RUNTIME_DIR
    mkdir -m 0700 -p "$run"
    # Where the shared words used to be: a name any local user can compute and take.
    old=/dev/shm/tarnview-$(printf '%s' "$run" | sha256sum | cut -c1-32)
    as_other sh -c "umask 0; : >'$old'" || fail "the other user could not make $old"
    ! as_other sh -c ": >'$run/shared.data'" 2>/dev/null || fail "another user could make the shared state"
    for case in "shm name taken" "foreign file in the folder"; do
      if [ "$case" = "foreign file in the folder" ]; then
        rm -f "$run/shared.data"
        : >"$run/shared.data"
        chown nobody "$run/shared.data"
        during=$OFF  # not used: the setting is left as it is
      else
        during=$ON
      fi
      set_setting "$OFF"
      open_viewer "the viewer A" "$page" /Title=A
      a=$last_pid wa=$last_window outa=$last_out
      open_viewer "the viewer B" "$page2" /Title=B
      b=$last_pid wb=$last_window
      expect_setting "$during" "$case, two viewers open"
      end_viewer "$wa" "$a"
      expect_setting "$during" "$case, the first viewer ended"
      end_viewer "$wb" "$b"
      expect_setting "$OFF" "$case, both ended"
      [ "$(instance_keys)" = 0 ] || fail "$case: keys left"
      note "$case: setting $during while both ran, $(scripts_setting) after"
    done
    said "$outa" "belongs to another user"
    rm -f "$old" "$run/shared.data"
    ;;

  locked-start)
    for kind in readers writer; do
      case $kind in readers) before=$ON ;; writer) before=$OFF ;; esac
      set_setting "$before"
      lock_registry 20 "$kind"
      t0=$(now_ms)
      start_viewer "$page" /Title=Locked
      pid=$last_pid out=$last_out
      w=$(wait_window "$pid" 60) || fail "$kind lock: no window"
      shown=$(($(now_ms) - t0))
      grep -q released "$WORK/lock.out" && fail "$kind lock: the window came only after the lock was given up"
      note "$kind lock: window after $shown ms, the lock still held"
      said "$out" "is locked by another program"
      wait "$locker"
      end_viewer "$w" "$pid"
      expect_setting "$before" "$kind lock, after the viewer"
      [ "$(instance_keys)" = 0 ] || fail "$kind lock: keys left: $("$REG" list "$INSTANCES")"
    done
    ;;

  stale-keys)
    "$PROBE" launcher >"$WORK/other.id" &
    started+=($!)
    limit=$(($(now_ms) + 10000))
    until [ -s "$WORK/other.id" ]; do
      [ "$(now_ms)" -lt "$limit" ] || fail "the other program's window did not appear"
      sleep 0.05
    done
    other=$(cat "$WORK/other.id")
    hex=$(printf '%08x' "$other")
    bytes="${hex:6:2} ${hex:4:2} ${hex:2:2} ${hex:0:2}"
    # Left by viewers that are gone: one names a window the server gave to another program.
    reg_set "$INSTANCES\\TarnviewMutexgone.htm /Title=Gone" HWND REG_BINARY "$bytes"
    reg_set "$INSTANCES\\TarnviewMutex-sha256-$(printf 'x%.0s' $(seq 1 64))" HWND REG_BINARY "01 00 00 00"
    [ "$(instance_keys)" = 2 ] || fail "the stale keys were not planted"
    set_setting "$OFF"
    open_viewer "the viewer Fresh" "$page" /Title=Fresh
    w=$last_window pid=$last_pid
    [ "$(instance_keys)" = 1 ] || fail "stale keys left after a start: $("$REG" list "$INSTANCES")"
    ! "$RECALL" --command-line "gone.htm /Title=Gone" query >/dev/null 2>&1 ||
      fail "tarnview-recall still finds the gone viewer"
    end_viewer "$w" "$pid"
    [ "$(instance_keys)" = 0 ] || fail "keys left"
    expect_setting "$OFF" "after the viewer"
    ;;

  *) fail "unknown mode $mode" ;;
esac
check_clean_end "$(scripts_setting)" "$page"
echo "PASS: $mode"
