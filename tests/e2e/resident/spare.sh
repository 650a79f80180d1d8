#!/bin/bash
# The spare viewer process seen from outside: real viewers on the private display, the spare
# found through its socket in the runtime folder and its environment, the windows read back from
# X, the registry read back with tarnview-reg.
#
#   spare.sh BUILD_DIR CASE
#
# CASE: warm, signals, stale, foreign-mode, foreign-owner, crash, setting, off, quiet, display,
# launcher, handover, other-build, no-viewer (see each case below).
source "$(dirname "$0")/../stress/lib.sh" "$1"
CASE=$2
export G_MESSAGES_DEBUG=tarnview
TARNVIEW_KEY='HKCU\Software\Orrinvale\Tarnview'

# The spare processes of this session (the machine may run other sessions' spares): pids of
# "tarnview-viewer --resident-spare" with this session's runtime folder, waiting or serving.
spares_of_session() {
  local p
  for p in $(pgrep -f -- '--resident-spare'); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null |
      grep -qxF "TARNVIEW_RUNTIME_DIR=$TARNVIEW_RUNTIME_DIR" && echo "$p"
  done
}

# The socket file of the session's spare (there is one display and environment here).
spare_socket() { ls "$TARNVIEW_RUNTIME_DIR"/spare-*.sock 2>/dev/null | head -n1; }

# Waits up to $1 seconds for a spare that listens; prints its pid.
wait_spare() {
  local limit=$(($(now_ms) + ${1:-60} * 1000)) sock p
  while [ "$(now_ms)" -lt "$limit" ]; do
    sock=$(spare_socket)
    if [ -n "$sock" ]; then
      for p in $(spares_of_session); do
        # The waiting one holds the listening socket.
        if ss -xlp 2>/dev/null | grep -F "$sock" | grep -q "pid=$p,"; then
          echo "$p"
          return 0
        fi
      done
    fi
    sleep 0.1
  done
  return 1
}

# The engine's web processes started by pid $1.
web_processes_of() { pgrep -P "$1" -f WebKitWebProcess | sort; }

# Starts a viewer on a page of colour $2 with the title $1, waits until a spare listens, then
# starts a second one (the start served by the spare) of title $3 and colour $4. Sets $cold,
# $cold_window, $spare, $warm, $warm_window.
cold_then_warm() {
  make_page "$WORK/$1.htm" "$1" "$2"
  make_page "$WORK/$3.htm" "$3" "$4"
  start_viewer "$WORK/$1.htm" "/Title=$1"
  cold=$last_pid
  cold_out=$last_out
  cold_window=$(wait_window "$cold" 60) || fail "the first viewer shows no window"
  wait_caption "$cold_window" 60 "$1" || fail "the first viewer did not load its page"
  spare=$(wait_spare 60) || fail "no spare listens after the first page"
  spare_web=$(web_processes_of "$spare")
  start_viewer "$WORK/$3.htm" "/Title=$3"
  warm=$last_pid
  warm_out=$last_out
  warm_window=$(wait_window "$warm" 60) || fail "the start served by the spare shows no window"
  wait_caption "$warm_window" 60 "$3" || fail "the served start did not load its page"
}

# Waits up to $2 seconds for X window $1 to be gone.
wait_window_gone() {
  local limit=$(($(now_ms) + $2 * 1000))
  while [ "$(now_ms)" -lt "$limit" ]; do
    xwininfo -id "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

case "$CASE" in
  warm)
    # A warm start: the debug line says so, its page shows, its window names the start's pid,
    # the spare's own web process shows the page (no new one), and the spare held nothing of the
    # viewer that started it (a descriptor it had open, its session).
    exec 7>"$WORK/held-by-the-first-viewer"
    cold_then_warm First 2a9d8f Second e76f51
    exec 7>&-
    grep -q "resident: no spare at .*; a cold start" "$cold_out" ||
      fail "the first start did not say it was cold: $(cat "$cold_out")"
    grep -q "resident: the spare at .* took this start" "$warm_out" ||
      fail "the second start did not say the spare took it: $(cat "$warm_out")"
    "$PROBE" has-colour "$warm_window" e76f51 || fail "the served start's page colour is not on the screen"
    pid_prop=$(xprop -id "$warm_window" _NET_WM_PID | awk '{print $3}')
    [ "$pid_prop" = "$warm" ] || fail "_NET_WM_PID is $pid_prop, the start is $warm"
    [ -n "$spare_web" ] || fail "the spare had no web process ready"
    [ "$(web_processes_of "$spare")" = "$spare_web" ] ||
      fail "the page went to another web process: $spare_web before, $(web_processes_of "$spare") after"
    next=$(wait_spare 60) || fail "the served viewer started no next spare"
    [ "$next" != "$spare" ] || fail "the next spare is the serving process"
    for fd in 0 1 2; do
      [ "$(readlink "/proc/$next/fd/$fd")" = /dev/null ] || fail "the spare's fd $fd is $(readlink "/proc/$next/fd/$fd")"
    done
    ls -l "/proc/$next/fd" | grep -q held-by-the-first-viewer && fail "the spare inherited a file of its viewer"
    [ "$(ps -o sid= -p "$next" | tr -d ' ')" = "$next" ] || fail "the spare has no session of its own"
    [ "$(stat -c %a "$(spare_socket)")" = 600 ] || fail "the socket's mode is $(stat -c %a "$(spare_socket)")"
    # The ready view was made with scripts off; the control's view beside it runs the page's
    # scripts as the setting (held on while viewers run) says.
    cat >"$WORK/scripted.htm" <<'HTML'
<!DOCTYPE html><html><head><title>Scripted</title></head>
<body style="margin:0;background:#102030"><script>document.body.style.background = "#c03a2b";</script></body></html>
HTML
    start_viewer "$WORK/scripted.htm" /Toolbar=back
    third=$last_pid
    w3=$(wait_window "$third" 60) || fail "the scripted start shows no window"
    grep -q "took this start" "$last_out" || fail "the scripted start was not served by the spare"
    wait_caption "$w3" 60 Scripted || fail "the scripted start did not load its page"
    for _ in $(seq 1 50); do "$PROBE" has-colour "$w3" c03a2b && break; sleep 0.1; done
    "$PROBE" has-colour "$w3" c03a2b || fail "the served start's page ran no script"
    # The spare's blank page is no page of the start's: Back on its first page stays there.
    xdotool mousemove --window "$w3" 30 8 click 1
    sleep 1
    "$PROBE" has-colour "$w3" c03a2b || fail "Back left the served start's first page"
    note "warm start $warm served by $spare, web process $spare_web kept, next spare $next"
    ;;
  signals)
    # The start's SIGTERM closes its window as a viewer's own SIGTERM does (status 0, instance
    # key gone); the start's SIGKILL closes the window too.
    cold_then_warm One 2a9d8f Two 264653
    spare=$(wait_spare 60) || fail "the served viewer started no spare for the next start"
    kill -TERM "$warm"
    wait_exit "$warm" 30 || fail "the served start did not end on SIGTERM"
    [ "$exit_status" = 0 ] || fail "the served start ended with $exit_status on SIGTERM"
    wait_window_gone "$warm_window" 30 || fail "the window stayed after its start's SIGTERM"
    [ "$(instance_keys)" = 1 ] || fail "instance keys after the SIGTERM: $("$REG" list "$INSTANCES")"
    make_page "$WORK/Three.htm" Three e9c46a
    start_viewer "$WORK/Three.htm" /Title=Three
    third=$last_pid
    w3=$(wait_window "$third" 60) || fail "the third start shows no window"
    wait_caption "$w3" 60 Three || fail "the third start did not load its page"
    kill -KILL "$third"
    wait "$third" 2>/dev/null
    wait_window_gone "$w3" 30 || fail "the window stayed after its start was killed"
    for _ in $(seq 1 100); do kill -0 "$spare" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$spare" 2>/dev/null && fail "the viewer of a killed start still runs"
    [ "$(instance_keys)" = 1 ] || fail "instance keys after the SIGKILL: $("$REG" list "$INSTANCES")"
    close_window "$cold_window"
    wait_exit "$cold" 30 || fail "the first viewer did not end"
    note "SIGTERM and SIGKILL of served starts closed their windows"
    ;;
  stale|foreign-mode|foreign-owner)
    # A socket that is stale (nothing listens), may be used by others, or is another user's is
    # refused: the start is cold, names itself in its window, and says why.
    make_page "$WORK/a.htm" A 2a9d8f
    start_viewer "$WORK/a.htm" /Title=A
    first=$last_pid
    wa=$(wait_window "$first" 60) || fail "the first viewer shows no window"
    spare=$(wait_spare 60) || fail "no spare listens"
    sock=$(spare_socket)
    case "$CASE" in
      stale)
        kill -KILL "$spare"
        # Gone, not dying: a start may be quicker than the kernel closing a killed listener.
        for _ in $(seq 1 100); do kill -0 "$spare" 2>/dev/null || break; sleep 0.05; done
        why="nothing listens"
        ;;
      foreign-mode) chmod 0666 "$sock"; why="it may be used by others" ;;
      foreign-owner) chown nobody "$sock"; why="it belongs to another user" ;;
    esac
    [ -S "$sock" ] || fail "the socket file went"
    make_page "$WORK/b.htm" B 8ab17d
    start_viewer "$WORK/b.htm" /Title=B
    second=$last_pid
    wb=$(wait_window "$second" 60) || fail "the refused start shows no window"
    wait_caption "$wb" 60 B || fail "the refused start did not load its page"
    grep -qF "is refused ($why); a cold start" "$last_out" ||
      fail "the start did not say it was refused for \"$why\": $(grep resident "$last_out")"
    grep -q "took this start" "$last_out" && fail "the refused spare took the start"
    "$PROBE" has-colour "$wb" 8ab17d || fail "the cold start's page colour is not on the screen"
    if [ "$CASE" = stale ]; then
      # The next spare removes the stale file and listens in its place.
      next=$(wait_spare 60) || fail "no new spare replaced the stale socket"
      [ "$next" != "$spare" ] || fail "the dead spare listens"
    fi
    note "$CASE socket refused: \"$why\", cold start"
    ;;
  crash)
    # The serving process dies (SIGKILL): its start ends with the status of a lost display and
    # one line on stderr.
    cold_then_warm Before 2a9d8f Served 6d597a
    kill -KILL "$spare"
    wait_exit "$warm" 30 || fail "the start did not end when its viewer died"
    [ "$exit_status" = 1 ] || fail "the start ended with $exit_status when its viewer died"
    lines=$(grep -v -e "tarnview-DEBUG" -e '^$' "$warm_out")
    [ "$(printf '%s\n' "$lines" | grep -c .)" = 1 ] || fail "not one line on stderr: $lines"
    printf '%s\n' "$lines" | grep -q "the viewer process ended without an exit status" ||
      fail "the line says: $lines"
    note "the start of a killed viewer ended with 1: $lines"
    ;;
  setting)
    # The script setting is held on while a cold viewer and a served one run, and given back when
    # the last of them ends; the spare waiting then holds nothing.
    reg_set "$SETTINGS" Security_RunScripts REG_BINARY "00 00 00 00"
    cold_then_warm Cold 2a9d8f Warm 9b2226
    [ "$(scripts_setting)" = "01 00 00 00" ] || fail "the setting is $(scripts_setting) while viewers run"
    close_window "$cold_window"
    wait_exit "$cold" 30 || fail "the cold viewer did not end"
    [ "$(scripts_setting)" = "01 00 00 00" ] || fail "the setting is $(scripts_setting) while the served viewer runs"
    next=$(wait_spare 60) || fail "no spare waits"
    close_window "$warm_window"
    wait_exit "$warm" 30 || fail "the served start did not end"
    [ "$exit_status" = 0 ] || fail "the served start ended with $exit_status"
    [ "$(scripts_setting)" = "00 00 00 00" ] ||
      fail "the setting is $(scripts_setting) after the last window (a spare waits: $next)"
    [ "$(instance_keys)" = 0 ] || fail "keys left: $("$REG" list "$INSTANCES")"
    kill -0 "$next" 2>/dev/null || fail "the waiting spare went with the last window"
    note "setting back at 00 00 00 00 with spare $next waiting"
    ;;
  off)
    # ResidentSeconds 0: every start cold, and no spare is started.
    reg_set "$TARNVIEW_KEY" ResidentSeconds REG_DWORD 0
    for t in P Q; do
      make_page "$WORK/$t.htm" "$t" 2a9d8f
      start_viewer "$WORK/$t.htm" "/Title=$t"
      w=$(wait_window "$last_pid" 60) || fail "viewer $t shows no window"
      wait_caption "$w" 60 "$t" || fail "viewer $t did not load its page"
      grep -q "resident: no spare at .*; a cold start" "$last_out" || fail "viewer $t was not a cold start"
      sleep 1  # a spare would have been started 0.3 s after the page
      grep -q "spares are turned off" "$last_out" || fail "viewer $t did not say spares are off"
    done
    [ -z "$(spares_of_session)" ] || fail "a spare runs with ResidentSeconds 0: $(spares_of_session)"
    [ -z "$(spare_socket)" ] || fail "a spare's socket is there: $(spare_socket)"
    note "ResidentSeconds 0: cold starts, no spare"
    ;;
  quiet)
    # A spare not taken ends after its quiet time.
    reg_set "$TARNVIEW_KEY" ResidentSeconds REG_DWORD 2
    make_page "$WORK/q.htm" Q 2a9d8f
    start_viewer "$WORK/q.htm" /Title=Q
    wait_window "$last_pid" 60 >/dev/null || fail "the viewer shows no window"
    spare=$(wait_spare 60) || fail "no spare listens"
    for _ in $(seq 1 100); do kill -0 "$spare" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$spare" 2>/dev/null && fail "the spare still runs 10 s into a quiet time of 2 s"
    [ -z "$(spare_socket)" ] || fail "the spare left its socket: $(spare_socket)"
    note "the spare ended after its quiet time"
    ;;
  display)
    # The display goes away under a served start and its spare: the start ends as a viewer whose
    # display went does (status 1, the viewer's one line), the setting is given back, and the
    # spare made for that display ends with it. On a display of the test's own, without a window
    # manager, so that it can go.
    exec 5>"$WORK/display"
    Xvfb -displayfd 5 -screen 0 800x600x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    xvfb=$!
    started+=("$xvfb")
    exec 5>&-
    for _ in $(seq 1 200); do [ -s "$WORK/display" ] && break; sleep 0.05; done
    [ -s "$WORK/display" ] || fail "the test's own Xvfb did not start"
    export DISPLAY=":$(head -n1 "$WORK/display")"
    reg_set "$SETTINGS" Security_RunScripts REG_BINARY "00 00 00 00"
    cold_then_warm Here 2a9d8f Gone 3d405b
    next=$(wait_spare 60) || fail "the served viewer started no spare"
    kill -TERM "$xvfb"
    wait "$xvfb" 2>/dev/null
    wait_exit "$warm" 30 || fail "the served start did not end when its display went"
    [ "$exit_status" = 1 ] || fail "the served start ended with $exit_status when its display went"
    lines=$(grep -v -e "tarnview-DEBUG" -e '^$' "$warm_out")
    [ "$lines" = "tarnview: lost the connection to the X display \"$DISPLAY\"" ] ||
      fail "the served start said: $lines"
    wait_exit "$cold" 30 || fail "the cold viewer did not end when its display went"
    for _ in $(seq 1 100); do kill -0 "$next" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$next" 2>/dev/null && fail "the spare of the display that went still runs"
    [ "$(scripts_setting)" = "00 00 00 00" ] || fail "the setting is $(scripts_setting) after the display went"
    note "display gone: the served start ended with 1, the spare ended"
    ;;
  launcher)
    # A launcher's start served by the spare is completed ("remove:" with its startup id) when
    # its window maps, and a start of the same command line handing over to it is completed too.
    make_page "$WORK/first.htm" First 2a9d8f
    make_page "$WORK/launched.htm" Launched 1e5a28
    start_viewer "$WORK/first.htm" /Title=First
    wait_window "$last_pid" 60 >/dev/null || fail "the first viewer shows no window"
    wait_spare 60 >/dev/null || fail "no spare listens"
    times=$("$BIN/resident_startup_probe" "$TV" "$WORK/launched.htm" 2>"$WORK/probe.err") ||
      fail "the launcher's probe failed: $(cat "$WORK/probe.err")"
    grep -q "took this start" "$WORK/probe.err" || fail "the launched start was not served by the spare"
    read -r first_remove handover_remove handover_exit <<<"$times"
    [ "$first_remove" != "-1.0000" ] || fail "the served start was not completed"
    [ "$handover_remove" != "-1.0000" ] || fail "the start handing over to the served one was not completed"
    [ "$handover_exit" != "-1.0000" ] || fail "the start handing over to the served one did not end"
    note "served start completed after $first_remove s, its hand-over after $handover_remove s"
    ;;
  handover)
    # A start of the command line that a served viewer shows, while a spare waits: the spare
    # answers "shown", the start hands over to the running viewer as a cold start does (status 0)
    # and the spare waits on for the next start.
    cold_then_warm First 2a9d8f Second e76f51
    next=$(wait_spare 60) || fail "the served viewer started no spare"
    start_viewer "$WORK/Second.htm" /Title=Second
    again=$last_pid
    wait_exit "$again" 30 || fail "the second start of the served command line did not end"
    [ "$exit_status" = 0 ] || fail "the start that hands over ended with $exit_status"
    grep -q "resident: a running viewer shows this command line; a cold start hands over" \
      "$last_out" || fail "the start did not say it hands over: $(grep resident "$last_out")"
    ss -xlp 2>/dev/null | grep -q "pid=$next," || fail "the spare no longer waits"
    kill -0 "$warm" 2>/dev/null || fail "the served start ended"
    note "the start handed over to served start $warm; spare $next still waits"
    ;;
  other-build)
    # A copy of the programs in another folder is another build: a start of the copy never meets
    # the spare of this build's viewer program, and becomes the copy's own viewer program.
    copy=$WORK/copy
    mkdir -p "$copy"
    cp -p "$BIN/tarnview" "$BIN/tarnview-viewer" "$BIN/tarnview-engine-bind.so" "$copy/"
    make_page "$WORK/here.htm" Here 2a9d8f
    start_viewer "$WORK/here.htm" /Title=Here
    wait_window "$last_pid" 60 >/dev/null || fail "the build's viewer shows no window"
    spare=$(wait_spare 60) || fail "no spare listens for the build's viewer program"
    make_page "$WORK/copied.htm" Copied 6d597a
    TV=$copy/tarnview start_viewer "$WORK/copied.htm" /Title=Copied
    other=$last_pid
    wo=$(wait_window "$other" 60) || fail "the copy's start shows no window"
    wait_caption "$wo" 60 Copied || fail "the copy's start did not load its page"
    grep -q "resident: no spare at .*; a cold start" "$last_out" ||
      fail "the copy's start was not cold: $(grep resident "$last_out")"
    [ "$(readlink "/proc/$other/exe")" = "$(realpath "$copy/tarnview-viewer")" ] ||
      fail "the copy's start runs $(readlink "/proc/$other/exe")"
    ss -xlp 2>/dev/null | grep -q "pid=$spare," || fail "the build's spare no longer waits"
    note "the copy's start was cold; the build's spare $spare still waits"
    ;;
  no-viewer)
    # A starter whose program folder holds no viewer program it can run says so in one line,
    # naming the file and the cause, and ends with 1.
    lone=$WORK/lone
    mkdir -p "$lone"
    cp -p "$BIN/tarnview" "$lone/"
    make_page "$WORK/lone.htm" Lone 2a9d8f
    for why in "No such file or directory" "Permission denied"; do
      [ "$why" = "Permission denied" ] && install -m 0644 /dev/null "$lone/tarnview-viewer"
      env -u G_MESSAGES_DEBUG "$lone/tarnview" "$WORK/lone.htm" >"$WORK/lone.out" 2>"$WORK/lone.err"
      status=$?
      [ "$status" = 1 ] || fail "ended with $status without a viewer program ($why)"
      [ "$(cat "$WORK/lone.err")" = "tarnview: cannot start the viewer program $lone/tarnview-viewer: $why" ] ||
        fail "said: $(cat "$WORK/lone.err")"
      [ -s "$WORK/lone.out" ] && fail "wrote to stdout: $(cat "$WORK/lone.out")"
    done
    note "no viewer program: status 1, \"$(cat "$WORK/lone.err")\""
    ;;
  *) fail "unknown case $CASE" ;;
esac
stop_started
echo "PASS: $CASE"
