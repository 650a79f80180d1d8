#!/bin/bash
# Pages that a viewer must survive: it opens its window and keeps answering.
#   hostile_pages.sh BUILD selfframe   a frameset whose frame is the frameset itself
#   hostile_pages.sh BUILD huge        a 256 MiB page
#   hostile_pages.sh BUILD random      1 MiB of random bytes
#   hostile_pages.sh BUILD fifo        a named pipe that nobody ever writes
source "$(dirname "$0")/lib.sh" "$1"
mode=$2
case "$mode" in
  selfframe)
    page=$WORK/self.htm
    printf '<html><head><title>Self</title></head>\n<frameset><frame src="self.htm"></frameset></html>\n' >"$page"
    ;;
  huge)
    page=$WORK/huge.htm
    {
      printf '<html><head><title>Huge</title></head><body>tarnview.windowsize=640,480\n<!-- '
      yes 'the same line of filler text, over and over, until the page is 256 MiB long' |
        head -c $((256 * 1024 * 1024))
      printf ' -->\n</body></html>\n'
    } >"$page"
    ;;
  random)
    page=$WORK/random.htm
    head -c $((1024 * 1024)) /dev/urandom >"$page"
    ;;
  fifo)
    page=$WORK/pipe.htm
    mkfifo "$page"
    ;;
  *) fail "unknown mode $mode" ;;
esac

start_viewer "$page" /Title=Hostile
pid=$last_pid
w=$(wait_window "$pid" 120) || fail "no window for the $mode page"
responds "$w" || fail "the viewer does not answer the recall query with the $mode page"
# Still answering a while later, when the engine has been at the page for some time.
sleep 3
kill -0 "$pid" 2>/dev/null || fail "the viewer ended with the $mode page"
responds "$w" || fail "the viewer stopped answering with the $mode page"
[ "$("$RECALL" --window "$w" set 4242)" = 4242 ] || fail "the recall window could not be set"
[ "$("$RECALL" --window "$w" query)" = 4242 ] || fail "the recall window was not kept"
close_window "$w"
wait_exit "$pid" 60 || fail "the viewer did not end when closed with the $mode page"
[ "$exit_status" = 0 ] || fail "the viewer ended with status $exit_status"
echo "PASS: the $mode page opened and the viewer kept answering"
