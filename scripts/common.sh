# Shared by the set-up scripts: the source folder and package installation.
set -euo pipefail
QL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QL_JOBS="${QL_JOBS:-$(nproc)}"

# Rebuilds of unchanged sources come from the compiler cache when there is one.
if command -v ccache >/dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
    export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
    # Paths relative to the checkout, so that another clone of it hits the same entries.
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$QL_ROOT}"
    export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
fi

# Installs the Debian packages listed in the given files that are missing.
ql_ensure_packages() {
    local missing=() pkg
    for list in "$@"; do
        while read -r pkg; do
            [ -z "$pkg" ] && continue
            case "$pkg" in \#*) continue ;; esac
            if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
                missing+=("$pkg")
            fi
        done < "$list"
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
