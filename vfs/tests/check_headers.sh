#!/usr/bin/env bash
# Fails when any streamio object was compiled with a header from GLib's include directories other than the
# GLib, GObject and GModule ones: glib.h, glib-unix.h, glib-object.h, gmodule.h, glibconfig.h, glib/ and gobject/.
# Reads the dependency lists the compiler wrote for every object (ninja keeps them in its deps log; other
# generators leave .d files beside the objects).
# Usage: check_headers.sh BUILD_DIR NINJA OBJECT...
set -u
build=$1
ninja=$2
shift 2
glib_dirs=$(pkg-config --cflags-only-I glib-2.0 gobject-2.0 gmodule-2.0 | tr ' ' '\n' | sed -n 's/^-I//p')
deps_of() {
  local object=$1
  if [ -f "$build/.ninja_deps" ]; then
    "$ninja" -C "$build" -t deps "${object#"$build"/}" | sed -n 's/^    //p'
  elif [ -f "$object.d" ]; then
    tr ' \\' '\n\n' < "$object.d" | grep -v ':$'
  fi
}
status=0
checked=0
for object in "$@"; do
  object=$(realpath -m "$object")
  deps=$(deps_of "$object")
  if [ -z "$deps" ]; then
    echo "no dependency list for $object"
    status=1
    continue
  fi
  checked=$((checked + 1))
  for header in $deps; do
    for dir in $glib_dirs; do
      case "$header" in
        "$dir"/*)
          rel=${header#"$dir"/}
          case "$rel" in
            glib.h|glib-unix.h|glib-object.h|gmodule.h|glibconfig.h|glib/*|gobject/*) ;;
            *) echo "$(basename "$object") includes $header"; status=1 ;;
          esac
          ;;
      esac
    done
  done
done
[ $status = 0 ] && echo "$checked objects include only GLib, GObject and GModule headers"
exit $status
