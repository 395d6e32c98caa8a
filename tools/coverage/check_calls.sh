#!/usr/bin/env bash
# deliverable_calls: fails when a function a deliverable exports was reached by no test, fuzz replay or example
# of the coverage run (scripts/coverage), unless the deliverable's folder excuses it in unreached-calls.txt.
# Usage: check_calls.sh BUILD SOURCE
#   BUILD   the coverage build: deliverables.txt, coverage-folders.txt ("name folder") and coverage/suite.profdata,
#           the run's merged profile
#   SOURCE  the checkout, whose FOLDER/unreached-calls.txt lines are "symbol reason" (# starts a comment)
# An export counts as reached when a function at its address (the export itself or a name it aliases) was
# entered at least once; a C++ constructor or destructor when any of its variants was (the compiler counts
# the base-object body, which the complete-object and deleting variants call). Every unreached export,
# excused or not, is written to BUILD/coverage/unreached.txt as "deliverable symbol". An excuse that names no
# export of its folder's deliverables fails too (a name misspelt or gone); one that a test reaches after all
# may stay, its reason still holds.
set -euo pipefail
export LC_ALL=C
build=$1
source_dir=$2
profile=$build/coverage/suite.profdata
if [ ! -f "$profile" ]; then
  echo "no merged profile $profile: scripts/coverage runs this check after the tests"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every function entered, by its name in the profile; a file-local function ("file.cpp:name") by both names.
llvm-profdata show --all-functions "$profile" | awk '
  /^  [^ ].*:$/ { name = substr($0, 3, length($0) - 3); next }
  /^    Function count: / && $3 > 0 { print name; i = index(name, ":"); if (i) print substr(name, i + 1) }' |
  sort -u > "$work/entered"
# A constructor's or destructor's variants (C1, C2, C3; D0, D1, D2 before the name's closing E) by one name.
variants() {
  sed -E 's/^(_ZN.*)C[123]E/\1C_E/; s/^(_ZN.*)D[012]E/\1D_E/'
}

status=0
: > "$build/coverage/unreached.txt"
declare -A folder_of
while read -r name folder; do folder_of[$name]=$folder; done < "$build/coverage-folders.txt"
while read -r lib node _; do
  [ -n "$lib" ] || continue
  name=$(echo "${node%_*}" | tr '[:upper:]' '[:lower:]')
  folder=${folder_of[$name]:-}
  if [ -z "$folder" ]; then echo "$name is in no folder of cmake/Layout.cmake"; exit 1; fi
  # The library's functions in its own version node, by address; then every name at each address.
  nm -D --defined-only "$lib" | awk -v node="$node" '$2 ~ /^[TWi]$/ && $3 ~ ("@@?" node "$") {
    sub(/@.*/, "", $3); print $1, $3 }' | sort -u > "$work/exports"
  nm --defined-only "$lib" | awk '$2 ~ /^[TtWwi]$/ { sub(/@.*/, "", $3); print $3, $1 }' | sort -k1,1 > "$work/names"
  join -o 2.2 "$work/entered" "$work/names" | sort -u > "$work/entered_addresses"
  # Variants by every name at an entered address too: a destructor with nothing of its own is the base's.
  awk 'NR == FNR { hit[$1] = 1; next } $2 in hit { print $1 }' "$work/entered_addresses" "$work/names" |
    cat - "$work/entered" | variants | sort -u > "$work/entered_variants"
  paste -d' ' "$work/exports" <(cut -d' ' -f2 "$work/exports" | variants) > "$work/export_variants"
  awk 'FILENAME == ARGV[1] { hit[$1] = 1; next } FILENAME == ARGV[2] { variant[$1] = 1; next }
       !($1 in hit) && !($3 in variant) && $2 !~ /^__suite_/ { print $2 }' "$work/entered_addresses" \
    "$work/entered_variants" "$work/export_variants" | sort -u > "$work/unreached"
  list=$source_dir/$folder/unreached-calls.txt
  excused=""
  if [ -f "$list" ]; then
    if awk '!/^[[:space:]]*(#|$)/ && NF < 2 { print FILENAME ": " $1 " gives no reason"; bad = 1 } END { exit !bad }' \
      "$list"; then
      status=1
    fi
    excused=$(awk '!/^[[:space:]]*(#|$)/ { print $1 }' "$list" | sort -u)
  fi
  while read -r sym; do
    [ -n "$sym" ] || continue
    echo "$name $sym" >> "$build/coverage/unreached.txt"
    if ! grep -qxF -- "$sym" <<< "$excused"; then
      echo "$name exports $sym, which no test, fuzz replay or example reached"
      status=1
    fi
  done < "$work/unreached"
  awk -v folder="$folder" '{ print folder, $2 }' "$work/exports" >> "$work/folder_exports"
done < "$build/deliverables.txt"

for folder in $(cut -d' ' -f1 "$work/folder_exports" | sort -u); do
  list=$source_dir/$folder/unreached-calls.txt
  [ -f "$list" ] || continue
  for sym in $(awk '!/^[[:space:]]*(#|$)/ { print $1 }' "$list"); do
    if ! grep -qxF -- "$folder $sym" "$work/folder_exports"; then
      echo "$list excuses $sym, which none of its deliverables exports"
      status=1
    fi
  done
done
[ $status = 0 ] && echo "every exported function is reached or excused"
exit $status
