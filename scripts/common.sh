# Shared by the scripts: repository root, parallelism, ccache location, and
# the check that a script leaves none of the processes it started running.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# LUMARET_JOBS caps the parallel compiles and tests on a machine shared with
# other work; by default every core is used.
jobs="${LUMARET_JOBS:-$(nproc 2>/dev/null || echo 2)}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "LUMARET_JOBS must be a whole number above 0, not '$jobs'" >&2
  exit 2
fi
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Different build folders of one checkout share cached objects.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

# How long processes the script ended (or whose parent ended) may take to go
# before the check names them as survivors.
survivorGraceSeconds=10

# Marks every process this script starts from now on: children inherit the
# environment, so each carries LUMARET_RUN_ID with this run's own random
# value, which no other run (of this or another checkout) shares. At exit,
# however the script ends, survivors_check looks for processes still
# carrying it.
track_survivors() {
  LUMARET_RUN_ID="$$-$(od -An -N8 -tx8 /dev/urandom | tr -d ' \n')"
  export LUMARET_RUN_ID
  trap 'survivors_check_at_exit' EXIT
}

# The pids of this shell and of every process above it: they carry the
# marker (an outer script may have set it) but are not survivors.
ancestor_pids() {
  local pid=$BASHPID line
  while [ "$pid" -gt 1 ]; do
    echo "$pid"
    line=""
    while IFS= read -r line; do
      [[ "$line" == PPid:* ]] && break
    done 2>/dev/null <"/proc/$pid/status" || break
    pid="${line#PPid:}"
    pid="${pid//[[:space:]]/}"
    [ -n "$pid" ] || break
  done
}

# Prints "pid command line" for every running process that carries this
# run's marker, other than this shell, its ancestors and the scan itself.
marked_processes() {
  local -A skip=()
  local pid entry found
  for pid in $(ancestor_pids); do skip[$pid]=1; done
  skip[$BASHPID]=1
  for dir in /proc/[0-9]*; do
    pid="${dir#/proc/}"
    [ -z "${skip[$pid]:-}" ] || continue
    found=""
    # Builtins only, so the scan starts no process that could find itself.
    while IFS= read -r -d '' entry; do
      if [ "$entry" = "LUMARET_RUN_ID=$LUMARET_RUN_ID" ]; then
        found=1
        break
      fi
    done 2>/dev/null <"$dir/environ" || true
    [ -n "$found" ] || continue
    local cmdline="" part
    while IFS= read -r -d '' part; do cmdline+="$part "; done 2>/dev/null <"$dir/cmdline" || true
    # A zombie has no command line and is no longer running.
    [ -n "$cmdline" ] || continue
    echo "$pid ${cmdline% }"
  done
}

# Names every process this run started that is still running, after giving
# them the grace period to go, ends them, and returns 1 if there was one.
survivors_check() {
  [ -n "${LUMARET_RUN_ID:-}" ] || return 0
  local survivors deadline=$((SECONDS + survivorGraceSeconds))
  while :; do
    survivors="$(marked_processes)"
    [ -n "$survivors" ] && [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.2
  done
  if [ -z "$survivors" ]; then
    echo "survivors: none of the processes this run started is left"
    return 0
  fi
  echo "survivors: processes this run started are still running:" >&2
  local pid rest
  while read -r pid rest; do
    echo "survivors:   pid $pid: $rest" >&2
    kill -KILL "$pid" 2>/dev/null || true
  done <<<"$survivors"
  echo "survivors: ended them; whatever started them must end them itself" >&2
  return 1
}

# The EXIT trap: the script's own failure wins; otherwise a survivor fails it.
survivors_check_at_exit() {
  local status=$?
  trap - EXIT
  set +e
  if ! survivors_check && [ "$status" -eq 0 ]; then
    status=1
  fi
  exit "$status"
}
