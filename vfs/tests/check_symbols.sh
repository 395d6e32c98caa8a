#!/usr/bin/env bash
# Checks streamio's dynamic symbols: every undefined g_ symbol is defined by libglib, libgobject or libgmodule
# (so nothing comes from GLib's own file and stream library), and every exported symbol is a g_ function
# that the installed headers declare.
# Usage: check_symbols.sh LIBSTREAMIO INCLUDE_DIR
set -u
lib=$1
include=$2
status=0
libdir=$(pkg-config --variable=libdir glib-2.0)
provided=$(for name in glib-2.0 gobject-2.0 gmodule-2.0; do
  nm -D --defined-only "$libdir/lib$name.so.0" | awk '{print $3}' | sed 's/@.*//'
done | sort -u)
needed=$(nm -D --undefined-only "$lib" | awk '{print $2}' | sed 's/@.*//' | grep '^g_' | sort -u)
missing=$(comm -23 <(echo "$needed") <(echo "$provided"))
if [ -n "$missing" ]; then
  echo "undefined g_ symbols that GLib, GObject and GModule do not define:"; echo "$missing"; status=1
fi
exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /[TDBR]/ {print $3}' | sed 's/@.*//' | grep -v '^STREAMIO_1$' | sort -u)
declared=$(cat "$include"/streamio.h "$include"/streamio/*.h | grep 'STREAMIO_EXPORT' | grep -oE '\bg_[a-z0-9_]+\(' |
  tr -d '(' | sort -u)
stray=$(comm -23 <(echo "$exported") <(echo "$declared"))
if [ -n "$stray" ]; then
  echo "exported but not declared in the public headers:"; echo "$stray"; status=1
fi
undeclared=$(comm -13 <(echo "$exported") <(echo "$declared"))
if [ -n "$undeclared" ]; then
  echo "declared in the public headers but not exported:"; echo "$undeclared"; status=1
fi
[ $status = 0 ] && echo "$(echo "$exported" | wc -l) exported g_ functions, all declared; imports only from GLib"
exit $status
