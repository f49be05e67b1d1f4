# Shared by the set-up scripts: the source folder and package installation.
set -euo pipefail
QL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QL_JOBS="${QL_JOBS:-$(nproc)}"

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
