#!/usr/bin/env bash
# Checks every built deliverable against the layout: its NEEDED entries are exactly the deliverables and
# outside libraries it may link, plus the C/C++ runtime; and its exports carry its own version node.
# Input lines: "<library path> <version node> <allowed,sonames>".
set -u
runtime='^(libc|libm|libstdc\+\+|libgcc_s|ld-linux-x86-64|libpthread|libdl|librt|libasan|libubsan)$'
status=0
while read -r lib node allowed; do
  [ -n "$lib" ] || continue
  name=$(basename "$lib")
  needed=$(readelf -d "$lib" | sed -nE 's/.*\(NEEDED\).*\[([^]]+)\].*/\1/p' | sed -E 's/\.so.*//')
  IFS=',' read -r -a want <<< "$allowed"
  for n in $needed; do
    if [[ "$n" =~ $runtime ]]; then continue; fi
    ok=0
    for w in "${want[@]}"; do [ "$n" = "$w" ] && ok=1; done
    if [ $ok = 0 ]; then echo "$name links $n, which the layout does not allow"; status=1; fi
  done
  for w in "${want[@]}"; do
    [ -n "$w" ] || continue
    if ! grep -qx -- "$w" <<< "$needed"; then echo "$name does not link $w, which the layout names"; status=1; fi
  done
  if ! readelf -V "$lib" | grep -q "Name: $node\$"; then
    echo "$name has no version node $node"; status=1
  fi
  unversioned=$(readelf --dyn-syms -W "$lib" | awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $7 != "ABS" && $8 != "" && $8 !~ /@/ && $4 != "SECTION" && $4 != "FILE" {print $8}' | head -5)
  if [ -n "$unversioned" ]; then echo "$name exports unversioned symbols: $unversioned"; status=1; fi
done < "$1"
[ $status = 0 ] && echo "all deliverables link as the layout says"
exit $status
