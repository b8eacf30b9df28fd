# Sourced by the scripts: `wait_for SECONDS COMMAND [ARG...]` runs the command every 0.1 s until
# it succeeds (status 0) or the seconds run out (status 1).
wait_for() {
  local tries=$(($1 * 10))
  shift
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}
