#!/usr/bin/env bash
# The configure takes the text's face where fontconfig finds it, not at a path of one
# release's layout, and stops with a clear line when fontconfig has no such face (fontconfig
# would offer its nearest one, and the glyphs would change unseen). Each case configures
# the build-time tools alone against a fontconfig of its own: a folder holding FONT or not.
#   test_font_lookup.sh SOURCE_DIR FONT
set -uo pipefail
source_dir=$(realpath "${1:?usage: test_font_lookup.sh SOURCE_DIR FONT}")
font=$(realpath "${2:?usage: test_font_lookup.sh SOURCE_DIR FONT}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
check() {  # ok? what
  if [ "$1" = 0 ]; then echo "ok   $2"; else echo "FAIL $2"; failures=$((failures + 1)); fi
}

# fonts: what the fonts folder holds|extra cmake argument|status|INTRO_FONT in the cache, or
# what the output says (@FONTS@: the fonts folder, @FONT@: the face given to this test)
while IFS='|' read -r fonts argument want_status want; do
  case_dir=$(mktemp -d "$scratch/case.XXXX")
  mkdir -p "$case_dir/fonts/elsewhere"
  [ "$fonts" = face ] && cp "$font" "$case_dir/fonts/elsewhere/LiberationSans-Bold.ttf"
  printf '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig><dir>%s</dir><cachedir>%s</cachedir></fontconfig>\n' \
    "$case_dir/fonts" "$case_dir/cache" >"$case_dir/fonts.conf"
  argument=${argument//@FONT@/$font}
  want=${want//@FONTS@/$case_dir/fonts}
  want=${want//@FONT@/$font}
  status=0
  output=$(FONTCONFIG_FILE=$case_dir/fonts.conf cmake -S "$source_dir" -B "$case_dir/build" \
    -DINTRO_BUILD_TOOLS_ONLY=ON ${argument:+"$argument"} 2>&1) || status=$?
  if [ "$want_status" = 0 ]; then
    got=$(sed -n 's/^INTRO_FONT:FILEPATH=//p' "$case_dir/build/CMakeCache.txt" 2>/dev/null)
    [ "$status" = 0 ] && [ "$got" = "$want" ]
    check $? "fonts: $fonts ${argument:+($argument)}: status $status, INTRO_FONT '$got'"
  else
    [ "$status" != 0 ] && [[ $(tr -s ' \n' ' ' <<<"$output") == *"$want"* ]]
    check $? "fonts: $fonts: status $status, says '$want'"
  fi
done <<'EOF_CASES'
face||0|@FONTS@/elsewhere/LiberationSans-Bold.ttf
none||1|fontconfig has no Liberation Sans Bold: apt-get install fonts-liberation2
none|-DINTRO_FONT=@FONT@|0|@FONT@
EOF_CASES

[ "$failures" = 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
