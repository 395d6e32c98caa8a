#!/usr/bin/env bash
# Retrains the template codebooks: three rounds of counting symbols over the training corpus with the
# current books (classification follows the books, so the counts settle over the rounds), each followed by
# regenerating src/template_books.cpp from the counts. Usage: audio/lossyenc/tools/train.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build="$root/build/train"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_ONLY=audio -DSUITE_TESTS=OFF -DSUITE_BENCH=ON >/dev/null
for round in 1 2 3; do
  cmake --build "$build" --target lossyenc_train_books -j 6 >/dev/null
  "$build/audio/lossyenc/lossyenc_train_books" "$here/book_counts.txt"
  python3 "$here/make_books.py"
  echo "round $round done"
done
