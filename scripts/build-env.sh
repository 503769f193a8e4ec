# Sourced by the build-and-test scripts: installs what is missing and sets
# root (the checkout), jobs (NXPDF_JOBS, default one per core) and the ccache
# base folder.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
# Paths relative to the checkout let ccache reuse objects across clones.
export CCACHE_BASEDIR="$root"
jobs=${NXPDF_JOBS:-$(nproc)}
