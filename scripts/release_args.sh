# The command line of the release scripts (make-release, check-release, check-reproducible):
# sourced after lib.sh, never run.
# shellcheck shell=bash

# The downloads of a release, by the names --only takes.
release_downloads=(amd64 arm64 windows-x86 windows-x64 web source)

# The file of a download of the given version.
release_file() {  # name version
  case $1 in
    amd64 | arm64) echo "intro-show_$2_$1.deb" ;;
    windows-*) echo "intro-show-$2-$1.zip" ;;
    web) echo "intro-$2-$1.zip" ;;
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
# An option's value is the next word, or follows '=' (--out=DIR). A next word that begins
# with '-' is taken for the next option after a forgotten value, and refused: such a value
# goes after '=' (--out=-x), or a path as ./-x. Relative paths are the caller's (the script
# changes to the source tree only after this). Checked here, before any work: a folder whose
# path runs into a file, --out and --work one inside the other, and an --out or --keep in
# the source tree where git does not ignore it (its files would mix with the project's).
# --help prints the script's opening comment, up to its "set -euo"; anything else fails.
# shellcheck disable=SC2034  # the variables are the caller's
release_args() {  # "options..." arguments...
  local options=" $1 " name value given=
  shift
  while [ $# -gt 0 ]; do
    case "$1" in
      -h | --help)
        sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
        exit 0
        ;;
      --commit | --only | --run | --out | --work | --keep | --commit=* | --only=* | --run=* | --out=* | \
        --work=* | --keep=*)
        name=${1%%=*}
        [[ $options == *" ${name#--} "* ]] || fail "unknown argument '$name' (see --help)"
        if [[ $1 == *=* ]]; then
          value=${1#*=}
          shift
        else
          [ $# -ge 2 ] || fail "$name needs $(release_value "$name")"
          [[ $2 != -* ]] || fail "$name needs $(release_value "$name") before '$2' (a value that begins with '-' goes as $name=VALUE)"
          value=$2
          shift 2
        fi
        [ -n "$value" ] || fail "$name needs $(release_value "$name")"
        case "$name" in
          --commit) revision=$value ;;
          --only) IFS=, read -r -a only <<<"$value" ;;
          --run) IFS=, read -r -a run <<<"$value" ;;
          --out) out=$(release_folder "$name" "$value") || exit 1 ;;
          --work) work=$(release_folder "$name" "$value") || exit 1 ;;
          --keep) keep=$(release_folder "$name" "$value") || exit 1 ;;
        esac
        ;;
      -*) fail "unknown argument '$1' (see --help)" ;;
      *)
        [[ $options == *" folder "* ]] || fail "unknown argument '$1' (see --help)"
        [ -z "$given" ] || fail "one folder only, not both '$given' and '$1'"
        given=$1
        [ -d "$1" ] || fail "no folder '$1'"
        folder=$(realpath -- "$1")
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
  # The work folder must be empty, and --out is written into: neither may hold the other.
  if [[ $options == *" work "* && -n $work && ($out/ == "$work"/* || $work/ == "$out"/*) ]]; then
    fail "--out $out and --work $work must be apart, not one inside the other"
  fi
  [[ $options != *" out "* ]] || release_not_in_tree --out "$out"
  [[ $options != *" keep "* || -z $keep ]] || release_not_in_tree --keep "$keep"
}

# What an option takes, for its messages.
release_value() {  # option
  case $1 in
    --commit) echo "a commit" ;;
    --only | --run) echo "names" ;;
    *) echo "a folder" ;;
  esac
}

# The absolute path of a folder that is there or can be made: nothing in its path is a file,
# and the deepest part of it that is there can be written.
release_folder() {  # option path
  local path there
  path=$(realpath -m -- "$2")
  there=$path
  while [ ! -e "$there" ]; do there=$(dirname "$there"); done
  [ -d "$there" ] || fail "$1 $2: $there is not a folder"
  [ -w "$there" ] || fail "$1 $2: $there cannot be written"
  echo "$path"
}

# Fails for a folder in the source tree that git does not ignore: the release's files there
# would mix with the project's own (and replace a SHA256SUMS of its own).
release_not_in_tree() {  # option folder
  local top
  top=$(realpath "$scripts_dir/..")
  [[ $2/ == "$top"/* ]] || return 0
  git -C "$top" check-ignore -q --no-index "$2/" ||
    fail "$1 $2 is in the source tree, where git does not ignore it: choose a folder outside it, or one git ignores (as release/)"
}
