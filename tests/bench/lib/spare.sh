# The spare viewer (docs/system.md, "The spare viewer") as the start benches meet it, sourced by
# tests/bench/peers and tests/bench/warm-start. They run in a private X session
# (tests/support/with-xsession), whose runtime folder holds the sockets of their spares only.
# Needs ss (Debian package iproute2).

# Waits up to a minute until a spare listens on its socket in the session's runtime folder, and
# prints that spare's pid. A socket file that nothing listens on (its spare ended) is passed by.
wait_for_spare() {
  local limit=$(($(date +%s) + 60)) sock pid
  while [ "$(date +%s)" -lt "$limit" ]; do
    for sock in "$TARNVIEW_RUNTIME_DIR"/spare-*.sock; do
      [ -S "$sock" ] || continue
      pid=$(ss -xlpH 2>/dev/null | grep -F " $sock " | grep -o 'pid=[0-9]*' | head -n1)
      if [ -n "$pid" ]; then
        echo "${pid#pid=}"
        return 0
      fi
    done
    sleep 0.05
  done
  echo "no spare listens" >&2
  return 1
}

# Makes a spare for the start that the arguments give (make_spare [env ...] [taskset ...] VIEWER
# PAGE), when none waits for that start's environment, and prints its pid once it listens: the
# start runs with /Title=Prime (a command line of its own), starts the spare once its page has
# loaded, and is then ended, with its engine processes, before this returns. The spare keeps the
# start's environment and processors.
make_spare() {
  "$@" /Title=Prime >/dev/null 2>&1 &
  local prime=$! spare engine
  spare=$(wait_for_spare) || true
  engine=$(pgrep -P "$prime" | grep -vxF "${spare:-0}" | paste -sd, -) || true
  kill -TERM "$prime"
  wait "$prime" || true
  # The engine's processes end once their viewer has gone; a zombie counts as gone.
  local limit=$(($(date +%s) + 10))
  while [ -n "$engine" ] && [ "$(date +%s)" -lt "$limit" ] &&
    ps -o stat= -p "$engine" 2>/dev/null | grep -qv '^Z'; do
    sleep 0.05
  done
  [ -n "$spare" ] && echo "$spare"
}
