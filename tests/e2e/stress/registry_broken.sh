#!/bin/bash
# A registry the viewer cannot use: it still shows its page and leaves the file as it was.
#   registry_broken.sh BUILD notdb     the file holds random bytes, not a database
#   registry_broken.sh BUILD readonly  a good registry in a folder that may not be written
source "$(dirname "$0")/lib.sh" "$1"
mode=$2
colour=e76f51
page=$WORK/broken.htm
make_page "$page" Broken $colour

run=("$TV")
case "$mode" in
  notdb)
    head -c 65536 /dev/urandom >"$TARNVIEW_REGISTRY"
    folder=$(dirname "$TARNVIEW_REGISTRY")
    ;;
  readonly)
    folder=$WORK/ro
    mkdir -p "$folder"
    export TARNVIEW_REGISTRY=$folder/registry.db
    reg_set 'HKCU\Software\Stress' Made REG_SZ before || fail "cannot make the registry"
    if [ "$(id -u)" -ne 0 ]; then
      chmod a-w "$folder" "$TARNVIEW_REGISTRY"
    else
      # Permissions do not hold root back: a read-only bind mount of the folder, in a mount
      # namespace of the viewer's own.
      unshare -m true 2>/dev/null || { echo "SKIP: no mount namespace for a read-only folder"; exit 77; }
      run=(unshare -m sh -c 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" "$0" && exec "$@"' "$folder" "$TV")
    fi
    ;;
  *) fail "unknown mode $mode" ;;
esac
# The registry file and whatever the database keeps beside it (journal, WAL, shared index).
snapshot() {
  (cd "$folder" && find . -maxdepth 1 -name "$(basename "$TARNVIEW_REGISTRY")*" -print0 |
    sort -z | xargs -0 -r sha256sum)
}
before=$(snapshot)

"${run[@]}" "$page" /Title=Broken >"$WORK/viewer.out" 2>&1 &
pid=$!
started+=("$pid")
w=$(wait_window "$pid" 60) || fail "no window with a $mode registry"
wait_caption "$w" 60 Broken || fail "the page did not load with a $mode registry"
limit=$(($(now_ms) + 30000))
until "$PROBE" has-colour "$w" $colour; do
  [ "$(now_ms)" -lt "$limit" ] || fail "the page is not on the screen with a $mode registry"
  sleep 0.2
done
close_window "$w"
wait_exit "$pid" 30 || fail "the viewer did not end when closed"
[ "$exit_status" = 0 ] || fail "the viewer ended with status $exit_status"
[ "$(snapshot)" = "$before" ] || fail "the registry folder changed: $(diff <(echo "$before") <(snapshot))"
echo "PASS: the page shows with a $mode registry, which stays byte for byte as it was"
