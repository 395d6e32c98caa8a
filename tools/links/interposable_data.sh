#!/usr/bin/env bash
# Writes the linker's dynamic list of a library: the exported variables in writable sections of its object
# files. Those stay interposable, so that an executable's copy relocation of one remains the one object the
# library reads and writes; every other reference of the library (functions, constants) binds inside it.
# The version node's own symbol keeps the list from being empty.
# Usage: interposable_data.sh OUTPUT VERSION_NODE OBJECT...
set -euo pipefail
out=$1 node=$2
shift 2
{
  echo "{"
  echo "  $node;"
  for obj in "$@"; do
    # Section index to name, then the global default-visibility data defined in .data, .bss and their kin.
    readelf -SW "$obj" | sed -nE 's/^ *\[ *([0-9]+)\] +([^ ]+) .*/\1 \2/p' >"$out.sections"
    readelf -sW "$obj" |
      awk '$4 ~ /^(OBJECT|TLS)$/ && $5 ~ /^(GLOBAL|WEAK)$/ && $6 == "DEFAULT" && $7 ~ /^[0-9]+$/ {print $7, $8}' |
      awk 'NR == FNR { name[$1] = $2; next }
           { s = name[$1] } s ~ /^\.(data|bss|tdata|tbss)(\.|$)/ && s !~ /^\.data\.rel\.ro/ { print "  " $2 ";" }' \
        "$out.sections" -
  done | sort -u
  echo "};"
} >"$out.new"
rm -f "$out.sections"
mv "$out.new" "$out"
