#!/usr/bin/env bash
# Checks every built deliverable against the layout and its interface.
#   links    its NEEDED entries are exactly the deliverables and outside libraries it may link, plus the C/C++
#            runtime; it holds the code of exactly the engines the layout builds into it; its exports carry its own version node; every name it exports is declared in one
#            of its installed public headers or listed in its file of exported internals; and it calls the
#            deliverables it links only by their private names (__suite_<name>_...), never by public ones
#   imports  it imports nothing that throws a C++ exception (throw, rethrow, throwing new, std::__throw_*) but
#            what its THROWS file (beside its exported internals) allows
#   guides   it has its guide docs/<name>.md and its example program examples/<name>/ (CMakeLists.txt, run)
# Input lines: "<library> <version node> <allowed,sonames or -> <public,headers> <exported internals file or ->
# <include,dirs> <its dynamic list of interposable variables> <engines' namespaces, +built in or -not, or ->";
# the headers are read through the compiler's
# preprocessor (COMPILER), so that names made by macros count as declared.
set -u
mode=$1
manifest=$2
compiler=${3:-c++}
source_dir=${4:-.}
runtime='^(libc|libm|libstdc\+\+|libgcc_s|ld-linux-x86-64|libpthread|libdl|librt|libasan|libubsan|libtsan)$'
throwing='^(__cxa_throw|__cxa_rethrow|_Znwm|_Znam|_ZnwmSt11align_val_t|_ZnamSt11align_val_t|_ZSt[0-9]+__throw_[a-z_]+)$'
status=0

# The variables a library keeps interposable (its dynamic list, tools/links/interposable_data.sh).
variables() {
  sed -nE 's/^  ([^ ;]+);$/\1/p' "$1" | sort -u
}

check_links() {
  local lib=$1 node=$2 allowed=$3 headers=$4 internals=$5 includes=$6 interposable=$7 engines=$8 name
  name=$(basename "$lib")
  # An engine's code is found by the functions of its namespace in the library's own symbol table.
  if [ "$engines" != - ]; then
    local entry namespace defined
    defined=$(nm -C --defined-only "$lib" | cut -d' ' -f3-)
    for entry in ${engines//,/ }; do
      namespace=${entry#?}
      if grep -q "^${namespace}::" <<< "$defined"; then
        [ "${entry:0:1}" = + ] || { echo "$name builds in ${namespace}, which the layout does not say"; status=1; }
      else
        [ "${entry:0:1}" = - ] || { echo "$name does not build in ${namespace}, which the layout names"; status=1; }
      fi
    done
  fi
  local needed
  needed=$(readelf -d "$lib" | sed -nE 's/.*\(NEEDED\).*\[([^]]+)\].*/\1/p' | sed -E 's/\.so.*//')
  local want=()
  [ "$allowed" = - ] || IFS=',' read -r -a want <<< "$allowed"
  for n in $needed; do
    if [[ "$n" =~ $runtime ]]; then continue; fi
    local ok=0
    for w in "${want[@]}"; do [ "$n" = "$w" ] && ok=1; done
    if [ $ok = 0 ]; then echo "$name links $n, which the layout does not allow"; status=1; fi
  done
  for w in "${want[@]}"; do
    if ! grep -qx -- "$w" <<< "$needed"; then echo "$name does not link $w, which the layout names"; status=1; fi
  done
  # Another library of the process may define a sibling's public C names too, so those must not be imported;
  # but for the sibling's variables, which stay interposable so that an executable's copy is the one object.
  local imports w public reached own foreign
  imports=$(nm -D --undefined-only "$lib" | awk '{print $2}' | sed 's/@.*//' | sort -u)
  for w in "${want[@]}"; do
    [ -n "${suite_lib[$w]:-}" ] || continue
    public=$(comm -23 <(nm -D --defined-only "${suite_lib[$w]}" | awk '{print $3}' | sed 's/@.*//' |
                        grep -v '^__suite_' | sort -u) <(variables "${suite_variables[$w]}"))
    reached=$(comm -12 <(echo "$imports") <(echo "$public"))
    if [ -n "$reached" ]; then
      echo "$name calls ${w#lib} by public names (list them as __suite_${w#lib}_<name> in its exported internals):" \
        $reached
      status=1
    fi
  done
  own=$(echo "${node%_*}" | tr '[:upper:]' '[:lower:]')
  foreign=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | grep '^__suite_' |
            grep -v "^__suite_${own}_")
  if [ -n "$foreign" ]; then echo "$name defines other deliverables' private names: $(echo $foreign)"; status=1; fi
  # A private alias of a variable would be a second object beside an executable's copy.
  local aliased
  aliased=$(comm -12 <(nm -D --defined-only "$lib" | awk '{print $3}' | sed -nE "s/^__suite_${own}_([^@]+).*/\1/p" |
                       sort -u) <(variables "$interposable"))
  if [ -n "$aliased" ]; then
    echo "$name gives its variables private names (siblings reach them by their public names): $(echo $aliased)"
    status=1
  fi
  if ! readelf -V "$lib" | grep -q "Name: $node\$"; then
    echo "$name has no version node $node"; status=1
  fi
  local unversioned
  unversioned=$(readelf --dyn-syms -W "$lib" | awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $7 != "ABS" && $8 != "" && $8 !~ /@/ && $4 != "SECTION" && $4 != "FILE" {print $8}' | head -5)
  if [ -n "$unversioned" ]; then echo "$name exports unversioned symbols: $unversioned"; status=1; fi

  # Every export is a word of a public header or an exported internal the interface requires. C++ names are
  # checked by their last component (the function, or the class of a vtable or type record; "operator" for
  # an operator or a conversion).
  local words listed exports
  local header_files=() include_flags=() h d
  IFS=',' read -r -a header_files <<< "$headers"
  IFS=',' read -r -a dirs <<< "$includes"
  for d in "${dirs[@]}"; do include_flags+=("-I$d"); done
  local forced=()
  for h in "${header_files[@]}"; do forced+=(-include "$h"); done
  # The words of the preprocessed text that stands in the deliverable's own headers.
  words=$("$compiler" -E -x c++ -std=c++20 "${include_flags[@]}" "${forced[@]}" /dev/null 2>/dev/null |
          awk -v files="$headers" 'BEGIN { n = split(files, f, ","); for (i = 1; i <= n; i++) keep[f[i]] = 1 }
               /^# [0-9]+ "/ { match($0, /"[^"]*"/); current = substr($0, RSTART + 1, RLENGTH - 2); next }
               current in keep { print }' |
          grep -oE '[A-Za-z_][A-Za-z0-9_]*' | sort -u)
  if [ -z "$words" ]; then echo "$name: its public headers could not be read"; status=1; return; fi
  listed=""
  [ "$internals" = - ] || listed=$(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$internals" | grep -v '^$' | sort -u)
  # Left out: the version nodes (its own and that of its private names), the linker's own markers and
  # AddressSanitizer's one-definition indicators.
  exports=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | grep -vx -e "$node" -e "${node%_*}_PRIVATE" |
            grep -vE '^(__bss_start|_edata|_end|_init|_fini|__odr_asan\..*)$' | sort -u)
  local undeclared
  undeclared=$(comm -23 <(echo "$exports") <(printf '%s\n%s\n' "$words" "$listed" | sort -u) | while read -r sym; do
    [ -n "$sym" ] || continue
    case "$sym" in
      _Z*) base=$(echo "$sym" | c++filt | sed -E 's/\(.*//; s/^(vtable|typeinfo|typeinfo name) for //; s/^(.*::)?operator([^A-Za-z0-9_].*)?$/operator/; s/.*:://; s/^~//')
           grep -qx -- "$base" <<< "$words" || echo "$sym" ;;
      *) echo "$sym" ;;
    esac
  done)
  if [ -n "$undeclared" ]; then
    echo "$name exports names that no public header declares: $(echo $undeclared)"; status=1
  fi
  # The list stays short: what the library no longer exports, or a header now declares, leaves it.
  if [ "$internals" != - ]; then
    local stale declared
    stale=$(comm -13 <(echo "$exports") <(echo "$listed"))
    if [ -n "$stale" ]; then echo "$name does not export these listed internals: $(echo $stale)"; status=1; fi
    declared=$(comm -12 <(echo "$words") <(echo "$listed"))
    if [ -n "$declared" ]; then echo "$name lists internals that a public header declares: $(echo $declared)"; status=1; fi
  fi
}

check_imports() {
  local lib=$1 internals=$2 name
  name=$(basename "$lib")
  local found allowed=""
  # A deliverable whose interface lets the C++ allocator's failures through lists those imports, with the
  # reason, in THROWS beside its file of exported internals.
  if [ "$internals" != - ] && [ -f "$(dirname "$internals")/THROWS" ]; then
    allowed=$(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$(dirname "$internals")/THROWS" | grep -v '^$' | sort -u)
  fi
  found=$(nm -D --undefined-only "$lib" | awk '{print $2}' | sed 's/@.*//' | grep -E "$throwing" | sort -u |
          comm -23 - <(echo "$allowed"))
  if [ -n "$found" ]; then
    echo "$name can throw through its interface; it imports: $(echo "$found" | c++filt | tr '\n' ' ')"; status=1
  fi
}

check_guides() {
  local name
  name=$(basename "$1" | sed -E 's/^lib//; s/\.so.*//')
  [ -f "$source_dir/docs/$name.md" ] || { echo "$name has no guide docs/$name.md"; status=1; }
  for f in CMakeLists.txt run; do
    [ -f "$source_dir/examples/$name/$f" ] || { echo "$name has no example examples/$name/$f"; status=1; }
  done
}

# Every built deliverable's library and its list of interposable variables by its SONAME stem (libsqueeze).
declare -A suite_lib suite_variables
while read -r lib _ _ _ _ _ interposable _; do
  [ -n "$lib" ] || continue
  stem=$(basename "$lib")
  suite_lib[${stem%%.so*}]=$lib
  suite_variables[${stem%%.so*}]=$interposable
done < "$manifest"

count=0
while read -r lib node allowed headers internals includes interposable engines; do
  [ -n "$lib" ] || continue
  count=$((count + 1))
  case "$mode" in
    links) check_links "$lib" "$node" "$allowed" "$headers" "$internals" "$includes" "$interposable" "$engines" ;;
    imports) check_imports "$lib" "$internals" ;;
    guides) check_guides "$lib" ;;
    *) echo "unknown check $mode"; exit 2 ;;
  esac
done < "$manifest"
[ $status = 0 ] && echo "$count deliverables pass the $mode check"
exit $status
