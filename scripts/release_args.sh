# The command line of the release scripts (make-release, check-release, check-reproducible):
# sourced after lib.sh, never run.
# shellcheck shell=bash

# The downloads of a release, by the names --only takes.
release_downloads=(amd64 arm64 windows-x86 windows-x64 web source)

# The file of a download of the given version.
release_file() {  # name version
  case $1 in
    amd64 | arm64) echo "intro_$2_$1.deb" ;;
    web | windows-*) echo "intro-$2-$1.zip" ;;
    source) echo "intro-$2.tar.gz" ;;
    *) fail "no download '$1'" ;;
  esac
}

# Reads the command line of a script that takes the options named in its first argument,
# of these (the caller sets the defaults first):
#   --commit REV   revision
#   --only NAMES   only, an array of release_downloads, checked
#   --run NAMES    run, an array
#   --out DIR, --work DIR, --keep DIR   out, work, keep, absolute (they need not exist)
#   folder         a lone argument: folder, an existing folder, absolute
# --help prints the script's opening comment, up to its "set -euo"; anything else fails.
# shellcheck disable=SC2034  # the variables are the caller's
release_args() {  # "options..." arguments...
  local options=" $1 " name
  shift
  while [ $# -gt 0 ]; do
    case "$1" in
      -h | --help)
        sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
        exit 0
        ;;
      --commit | --only | --run | --out | --work | --keep)
        [[ $options == *" ${1#--} "* ]] || fail "unknown argument '$1' (see --help)"
        case "$1" in
          --commit) revision=${2:?--commit needs a commit} ;;
          --only) IFS=, read -r -a only <<<"${2:?--only needs names}" ;;
          --run) IFS=, read -r -a run <<<"${2:?--run needs names}" ;;
          --out) out=$(realpath -m "${2:?--out needs a folder}") ;;
          --work) work=$(realpath -m "${2:?--work needs a folder}") ;;
          --keep) keep=$(realpath -m "${2:?--keep needs a folder}") ;;
        esac
        shift 2
        ;;
      -*) fail "unknown argument '$1' (see --help)" ;;
      *)
        [[ $options == *" folder "* ]] || fail "unknown argument '$1' (see --help)"
        folder=$(realpath "$1")
        shift
        ;;
    esac
  done
  if [[ $options == *" only "* ]]; then
    for name in "${only[@]}"; do
      [[ " ${release_downloads[*]} " == *" $name "* ]] ||
        fail "unknown download '$name'; choose from: ${release_downloads[*]}"
    done
  fi
}
