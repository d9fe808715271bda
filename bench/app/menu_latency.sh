#!/usr/bin/env bash
# The time from the request to the painted phrase menu under Wine, for a
# folder of 10,000 phrases: runs the menu benchmarks of
# scripts/bench-wine.sh and prints
#   menu_request_to_paint  from the folder's request to show its menu (as
#                          the program makes it for the menu at the caret)
#                          until the menu's window has painted itself;
#   menu_painted           the real program beside notepad's caret, from the
#                          blank that ends the folder's autotext (typed with
#                          real X key events) until the menu stands painted
#                          on the screen.
# Fails when the median from the request to the painted menu reaches
# 100 ms. QYM_WINEPREFIX keeps a Wine prefix between runs;
# QYM_WINE_BENCH_ROUNDS sets the number of measured rounds.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$here"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
BENCH_FILTER=menu_ scripts/bench-wine.sh "$out" 2>/dev/null
python3 - "$out" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
failed = [r for r in runs if r.get("error_occurred")]
for r in failed:
    print(f"{r['name']}: {r.get('error_message', 'failed')}")
medians = {}
for name in ("menu_request_to_paint/ours", "menu_painted/ours"):
    agg = {r["aggregate_name"]: r["real_time"] for r in runs
           if r.get("run_type") == "aggregate" and r.get("run_name") == name}
    rounds = sum(1 for r in runs if r.get("run_type") == "iteration" and r.get("run_name") == name)
    if not agg:
        continue
    medians[name] = agg["median"]
    print(f"menu_latency/{name.split('/')[0]:<22} 10000 phrases rounds={rounds}  median {agg['median']:.1f} ms "
          f"(min {agg['min']:.1f}, mean {agg['mean']:.1f}, stddev {agg['stddev']:.1f})")
request = medians.get("menu_request_to_paint/ours")
if request is None:
    sys.exit("menu_latency: no time from the request to the painted menu")
if request >= 100:
    sys.exit("menu_latency: the median from the request to the painted menu is not under 100 ms")
PY
