#!/bin/bash
# 32 viewers started at once with one command line: one window, at the place and size the
# command line asks for however the hand-overs raised it; every other start hands over to it
# and ends with status 0; once it is closed nothing is left behind.
source "$(dirname "$0")/lib.sh" "$1"
n=32
page=$WORK/storm.htm
make_page "$page" Storm
reg_set "$SETTINGS" Security_RunScripts REG_BINARY "00 00 00 00"

pids=()
for ((i = 0; i < n; i++)); do
  start_viewer "$page" /Title=Storm /Size=600,400 /Pos=center,center
  pids+=("$last_pid")
done

# All but the owner end by themselves; the owner keeps its window.
limit=$(($(now_ms) + 120000))
running=()
while [ "$(now_ms)" -lt "$limit" ]; do
  running=()
  for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && running+=("$p"); done
  [ ${#running[@]} -le 1 ] && break
  sleep 0.2
done
[ ${#running[@]} -eq 1 ] || fail "${#running[@]} of $n viewers still run (expected 1)"
owner=${running[0]}
w=$(wait_window "$owner" 60) || fail "the remaining viewer shows no window"
wait_caption "$w" 60 Storm || fail "the remaining viewer did not load its page"

windows=0
for p in "${pids[@]}"; do
  if [ "$p" = "$owner" ]; then
    windows=$((windows + $(windows_of "$p" | wc -l)))
    continue
  fi
  wait_exit "$p" 5 || fail "viewer $p did not end"
  [ "$exit_status" = 0 ] || fail "viewer $p handed over but ended with status $exit_status"
done
[ "$windows" -eq 1 ] || fail "$windows windows for one command line"
cmd="$page /Title=Storm /Size=600,400 /Pos=center,center"
[ "$(published_window "$cmd")" = "$w" ] ||
  fail "the instance key names window $(published_window "$cmd"), not $w"
# 600 x 400 centred on the 1024 x 768 screen, frame included.
[ "$("$PROBE" rect "$w")" = "212 184 600 400" ] || fail "the window is at $("$PROBE" rect "$w")"
responds "$w" || fail "the owner does not answer the recall query"

close_window "$w"
wait_exit "$owner" 30 || fail "the owner did not end when closed"
[ "$exit_status" = 0 ] || fail "the owner ended with status $exit_status"
check_clean_end "00 00 00 00" "$page"
echo "PASS: $n starts, one window, $((n - 1)) hand-overs"
