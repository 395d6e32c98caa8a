#!/usr/bin/env bash
# Fails when a part includes a private header of a part after it: the parts are given bottom first, and each
# may include only its own headers and those of the parts before it, so the arrows point one way. A part is a
# folder with src/ (and tests/, fuzz/, bench/), as streamio's and canvas's parts are, or a folder of sources
# itself, as the XML Schema parts under xml/schemas/src are. A part's folder may hold other parts (canvas's
# fonts/subset in fonts): their files are theirs, not its own. The parts of one top folder must stand
# together in the order, so that the folders are in order too and no two of them include each other.
# Usage: check_part_order.sh ROOT PART...
set -u
root=$1
shift
parts=("$@")
# The files of a part: those in its folder itself and those of its own src/, tests/, fuzz/ and bench/.
part_files() {
  local dir
  find "$root/$1" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \)
  for dir in src tests fuzz bench; do
    [ -d "$root/$1/$dir" ] && find "$root/$1/$dir" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \)
  done
}
status=0
left=""  # the top folders the order has left behind
for ((i = 0; i < ${#parts[@]}; i++)); do
  top=${parts[$i]%%/*}
  if ((i > 0)) && [ "$top" != "${parts[$((i - 1))]%%/*}" ]; then
    if [[ " $left " == *" $top "* ]]; then
      echo "${parts[$i]} stands apart from the other parts of $top/"
      status=1
    fi
    left="$left ${parts[$((i - 1))]%%/*}"
  fi
done
for ((i = 0; i < ${#parts[@]}; i++)); do
  part=${parts[$i]}
  files=$(part_files "$part")
  [ -n "$files" ] || continue
  for ((j = i + 1; j < ${#parts[@]}; j++)); do
    above=${parts[$j]}
    for header in "$root/$above"/src/*.h "$root/$above"/*.h; do
      [ -e "$header" ] || continue
      name=$(basename "$header")
      pattern=${name//./\\.}
      # shellcheck disable=SC2086
      for file in $(grep -lE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*/)?$pattern\"" $files); do
        echo "${file#"$root"/} includes $name of $above, a part above it"
        status=1
      done
    done
  done
done
[ $status = 0 ] && echo "${#parts[@]} parts, their folders together, every include points down"
exit $status
