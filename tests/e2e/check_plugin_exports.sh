#!/usr/bin/env bash
# The plug-in exports its entry ExpVouchersToSun and nothing else of ours: the window, the list
# frame and the export actions live in libraries of their own. The linker's own markers of the
# data segment (_edata, _end, __bss_start, _init, _fini) are not ours.
set -euo pipefail
plugin=$1/libkxExportToSun.so
[ -e "$plugin" ] || { echo "no plug-in $plugin" >&2; exit 1; }
exports=$(nm -D --defined-only "$plugin" | awk '{print $NF}' |
  grep -vxE '_edata|_end|__bss_start|_init|_fini' || true)
if [ "$exports" != "ExpVouchersToSun" ]; then
  echo "the plug-in exports, besides or instead of ExpVouchersToSun:" >&2
  grep -vx ExpVouchersToSun <<<"$exports" | c++filt | head -40 >&2
  exit 1
fi
echo "the plug-in exports ExpVouchersToSun alone"
