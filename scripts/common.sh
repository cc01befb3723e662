# Sourced by the scripts of this folder (not run on its own): what they share.

# The CMake flags of the build tree build/. The run command and the test script configure build/ the same way, so
# that one never rebuilds what the other has built: optimised lightly and without debug information, the test
# programs unoptimised (they are about behaviour, not speed). A compiler warning fails these builds, as it fails every
# build of the test script (VX_WERROR; a build of one's own leaves it off unless asked).
vx_build_flags=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DVX_TEST_OPT=-O0 -DVX_WERROR=ON)

# The programs and libraries of the main job (scripts/main-job.sh): the run command builds these targets only.
vx_main_job_targets=(velmoracnc boardemu)

# Qt keeps per-user runtime files (the program's single-instance lock among them) in XDG_RUNTIME_DIR. Where no
# session provides one, each program started by a script would warn about it and fall back to a folder that every
# checkout of this user shares; a private folder of this checkout stands in for it instead.
vx_private_runtime_folder() {
  [ -n "${XDG_RUNTIME_DIR:-}" ] && return 0
  local root key folder
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  key="$(printf '%s' "$root" | cksum | cut -d' ' -f1)"
  folder="${TMPDIR:-/tmp}/velmoracnc-runtime-$(id -u)-$key"
  mkdir -p -m 700 "$folder"
  if [ ! -O "$folder" ]; then
    echo "the runtime folder $folder belongs to another user; set XDG_RUNTIME_DIR to a folder of yours" >&2
    return 1
  fi
  chmod 700 "$folder"
  export XDG_RUNTIME_DIR="$folder"
}

# vx_usage_error <usage text> <message>: the message and the usage on the standard error, exit code 2.
vx_usage_error() {
  printf '%s\n' "$2" >&2
  printf '%s\n' "$1" >&2
  exit 2
}

# vx_no_arguments <usage text> <script name> "$@": for a script that takes no argument, the usage on --help (exit 0),
# and the message with the usage on anything else (exit 2).
vx_no_arguments() {
  local usage="$1" name="$2"
  shift 2
  case "${1:-}" in
    "") ;;
    --help | -h)
      printf '%s\n' "$usage"
      exit 0
      ;;
    *) vx_usage_error "$usage" "$name: unknown argument $1" ;;
  esac
}
