# Sourced by the scripts: `wait_for SECONDS COMMAND [ARG...]` runs the command every 0.1 s until
# it succeeds (status 0) or the seconds have passed (status 1), however long each run takes.
wait_for() {
  local deadline=$((${EPOCHREALTIME//[.,]/} + $1 * 1000000))
  shift
  until "$@"; do
    [ "${EPOCHREALTIME//[.,]/}" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
