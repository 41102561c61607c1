# Shared by the scripts: repository root, parallelism and ccache location.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Different build folders of one checkout share cached objects.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
