# Sourced by the test scripts that start processes in the background and end them later.
#
# child_state PID: the state letter (R, S, Z...) of PID while it is still this shell's child,
# running or ended and not yet reaped; nothing, and false, once bash has reaped it. bash reaps
# an ended job at once, and its pid may then soon be another program's (pids wrap at 32768 on
# many machines, and a test run starts thousands of processes): a pid that fails this is
# neither signalled nor waited for.
child_state() {
  local stat state ppid
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  # The fields after the command name, which may hold spaces and parentheses.
  read -r state ppid _ <<<"${stat##*) }"
  [ "$ppid" = "$$" ] || return 1
  echo "$state"
}
