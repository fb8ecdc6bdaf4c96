#!/usr/bin/env bash
# Every program and library of the product in the bin folder has the run path $ORIGIN alone:
# no absolute folder (the build's, or any other) from which a library could be loaded.
set -euo pipefail
bin=$1
checked=0
for f in "$bin"/kxhost "$bin"/kxbackoffice "$bin"/lib*.so; do
  [ -e "$f" ] || continue
  runpath=$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  if [ "$runpath" != '$ORIGIN' ]; then
    echo "run path of $(basename "$f") is '$runpath', not \$ORIGIN" >&2
    exit 1
  fi
  checked=$((checked + 1))
done
[ "$checked" -ge 10 ] || { echo "only $checked files checked" >&2; exit 1; }
echo "$checked files have the run path \$ORIGIN alone"
