#!/usr/bin/env bash
# Fails when a part includes a private header of a part after it: the parts are given bottom first, and each
# may include only its own headers and those of the parts before it, so the arrows point one way. A part's
# private headers are in its src/ (streamio's parts), or in the part itself when it is a folder of sources
# (the XML Schema parts under xml/schemas/src).
# Usage: check_part_order.sh ROOT PART...
set -u
root=$1
shift
parts=("$@")
status=0
for ((i = 0; i < ${#parts[@]}; i++)); do
  part=${parts[$i]}
  for ((j = i + 1; j < ${#parts[@]}; j++)); do
    above=${parts[$j]}
    for header in "$root/$above"/src/*.h "$root/$above"/*.h; do
      [ -e "$header" ] || continue
      name=$(basename "$header")
      pattern=${name//./\\.}
      found=$(grep -rlE --include='*.cpp' --include='*.h' --include='*.c' \
        "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*/)?$pattern\"" "$root/$part")
      for file in $found; do
        echo "${file#"$root"/} includes $name of $above, a part above it"
        status=1
      done
    done
  done
done
[ $status = 0 ] && echo "${#parts[@]} parts, every include points down"
exit $status
