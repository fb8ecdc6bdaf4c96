#!/usr/bin/env bash
# What the host loads (kxhost and the plug-in, with every library they need, read with ldd)
# holds neither the demo library nor libxlsxwriter: those serve the admin tool and the tests.
set -euo pipefail
bin=$1
needs() { ldd "$1" | awk '{print $1}'; }
# ldd must see the demo library where it is linked, or the check below could never fail.
needs "$bin/kxbackoffice" | grep -q '^libkxbackofficedemo\.so' \
  || { echo "ldd does not show libkxbackofficedemo.so under kxbackoffice" >&2; exit 1; }
for f in "$bin/kxhost" "$bin/libkxExportToSun.so" "$bin/libkxbackofficeengine.so"; do
  if needs "$f" | grep -E '^(libkxbackofficedemo|libxlsxwriter)\.so'; then
    echo "$(basename "$f") loads the library above" >&2
    exit 1
  fi
done
echo "kxhost, the plug-in and the engine load neither the demo library nor libxlsxwriter"
