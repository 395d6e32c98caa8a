#!/usr/bin/env bash
# Fails when a canvas part includes a private header of a part after it: the parts are given bottom first,
# and each may include only its own headers and those of the parts before it, so the arrows point one way.
# A part's folder may hold other parts (fonts/subset in fonts); those are theirs, not its own.
# CROSSINGS lists the few upward includes the design still has ("file header" lines, # comments); one that
# is gone must leave the list too, so the list only shrinks.
# Usage: check_part_order.sh CANVAS_DIR CROSSINGS PART...
set -u
root=$1
crossings=$2
shift 2
parts=("$@")
found_list=$(mktemp)
trap 'rm -f "$found_list"' EXIT
# The files of a part: its own src/, tests/, fuzz/ and bench/.
part_files() {
  local dir
  for dir in src tests fuzz bench; do
    [ -d "$root/$1/$dir" ] && find "$root/$1/$dir" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \)
  done
}
for ((i = 0; i < ${#parts[@]}; i++)); do
  part=${parts[$i]}
  files=$(part_files "$part")
  [ -n "$files" ] || continue
  for ((j = i + 1; j < ${#parts[@]}; j++)); do
    above=${parts[$j]}
    for header in "$root/$above"/src/*.h; do
      [ -e "$header" ] || continue
      name=$(basename "$header")
      pattern=${name//./\\.}
      # shellcheck disable=SC2086
      for file in $(grep -lE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*/)?$pattern\"" $files); do
        echo "${file#"$root"/} $name" >>"$found_list"
      done
    done
  done
done
status=0
allowed=$(grep -vE '^[[:space:]]*(#|$)' "$crossings" | sort -u)
found=$(sort -u "$found_list")
while read -r file name; do
  [ -n "$file" ] || continue
  echo "$file includes $name of a part above it"
  status=1
done < <(comm -13 <(echo "$allowed") <(echo "$found"))
while read -r file name; do
  [ -n "$file" ] || continue
  echo "$file no longer includes $name: take the line out of ${crossings#"$root"/}"
  status=1
done < <(comm -23 <(echo "$allowed") <(echo "$found"))
[ $status = 0 ] && echo "${#parts[@]} parts, every include points down but the $(echo "$allowed" | grep -c .) listed"
exit $status
