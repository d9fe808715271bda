#!/usr/bin/env bash
# Builds and runs the benchmarks and writes them all, as one Google Benchmark
# JSON, to build/native/bench.json: the native ones (qym_bench) and the ones
# run on the real program under Wine (scripts/bench-wine.sh), with the floor
# program_ready/stagesum added from the two. BENCH_FILTER (a regular
# expression) narrows them. The native ones run in a random order, each
# repetition on its own, one benchmark's beside another's, so that a pair
# such as ours and its stage sum meets the same load of the machine; the
# phrase file's load and save pairs repeat of themselves and their medians
# are compared at the end; BENCH_REPETITIONS repeats all the others too;
# QYM_BENCH_WINE=0 leaves the Wine ones out.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
filter="${BENCH_FILTER:-.}"
# The libraries the benchmarks compare the program with.
scripts/setup.sh bench
scripts/configure.sh native qym_bench
exe=build/native/bench/qym_bench
[ -x "$exe" ] || { echo "no benchmarks built"; exit 0; }
native=build/native/bench-native.json
wine=build/native/bench-wine.json
out=build/native/bench.json
rm -f "$native" "$wine" build/native/bench-phrasefile_*.json
# The floor program_ready/stagesum takes the native serial load of the same
# file in a fresh process: a filter that asks for program_ready runs that
# load too.
native_filter="$filter"
if grep -qE -- "$filter" <<<"program_ready/ours" && ! grep -qE -- "$filter" <<<"phrasefile_load_cold/stagesum"; then
  native_filter="(${filter})|^phrasefile_load_cold/stagesum/"
fi
# Each phrase file pair (ours and its stage sum) runs in a process of its
# own, so that both sides start from the same state of the process's heap
# and caches whatever ran before; the other benchmarks share one process.
pairs="phrasefile_load phrasefile_load_prose phrasefile_save phrasefile_save_prose"
exact() { printf '%s\n' "$@" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd'|' | sed 's/.*/^(&)$/'; }
run_native() {  # out, names...
  local to="$1"; shift
  [ $# -gt 0 ] || return 0
  "$exe" --benchmark_filter="$(exact "$@")" --benchmark_out="$to" --benchmark_out_format=json \
    --benchmark_counters_tabular=true \
    --benchmark_enable_random_interleaving=true ${BENCH_REPETITIONS:+--benchmark_repetitions=$BENCH_REPETITIONS}
}
mapfile -t listed < <("$exe" --benchmark_list_tests --benchmark_filter="$native_filter")
rest=()
for n in "${listed[@]}"; do
  [[ " $pairs " == *" ${n%%/*} "* ]] || rest+=("$n")
done
native_parts=()
for pair in $pairs; do
  mine=()
  for n in "${listed[@]}"; do [ "${n%%/*}" = "$pair" ] && mine+=("$n"); done
  [ ${#mine[@]} -gt 0 ] || continue
  run_native "build/native/bench-$pair.json" "${mine[@]}"
  native_parts+=("build/native/bench-$pair.json")
done
run_native "$native" "${rest[@]}"
[ ${#rest[@]} -gt 0 ] && native_parts=("$native" "${native_parts[@]}")

# The Wine groups the filter asks for.
groups=()
for g in program_ready editor_open options_open trigger_to_output trigger_to_output_clipboard tree_page_scroll \
         menu_painted menu_request_to_paint; do
  if grep -qE -- "$filter" <<<"$g/ours"; then groups+=("${g%_clipboard}"); fi
done
if [ "${QYM_BENCH_WINE:-1}" = 1 ] && [ ${#groups[@]} -gt 0 ]; then
  # The Wine driver runs each group whose name stands in its filter.
  wine_filter="$(printf '%s\n' "${groups[@]}" | sort -u | paste -sd'|')"
  echo "== benchmarks under Wine (${wine_filter})"
  BENCH_FILTER="$wine_filter" scripts/bench-wine.sh "$wine" || echo "bench: the Wine benchmarks failed" >&2
fi

python3 - "$wine" "$out" "${native_parts[@]}" <<'PY'
import json, os, sys
wine_path, out_path = sys.argv[1:3]
# The native runs' files, one process each; a filter that matches no native
# benchmark leaves none.
merged = {"context": {}, "benchmarks": []}
benchmarks = merged["benchmarks"]
for path in sys.argv[3:]:
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        continue
    part = json.load(open(path))
    if not merged["context"]:
        merged["context"] = part.get("context", {})
    offset = 1 + max([b.get("family_index", -1) for b in benchmarks] or [-1])
    for b in part["benchmarks"]:
        b["family_index"] = b.get("family_index", 0) + offset
        benchmarks.append(b)
if os.path.exists(wine_path):
    wine = json.load(open(wine_path))
    offset = 1 + max([b.get("family_index", -1) for b in benchmarks] or [-1])
    for b in wine["benchmarks"]:
        b["family_index"] = b.get("family_index", 0) + offset
        benchmarks.append(b)
    merged["context"]["wine"] = wine.get("context", {})

def minimum(pair):
    # Google Benchmark appends "/real_time", "/iterations:N"... to the pair's name.
    times = [b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
             for b in benchmarks
             if "/".join(b.get("run_name", "").split("/")[:2]) == pair and b.get("run_type") == "iteration"
             and not b.get("error_occurred")]
    return min(times) if times else None

# The floor of the program's start: the peers' serial load of the same file
# plus the start of an empty Win32 program under Wine, each at its minimum.
# The load is the one a start meets, in a process that has touched none of
# the memory it fills (phrasefile_load_cold: some 19,000 fresh pages on
# either side), not the warm one of phrasefile_load, whose pages an earlier
# run already made present: where a page's first touch is dear (a loaded
# virtual machine: 20-40 us each), that part alone outweighs all the rest.
# Its entry is already the mean of five processes (a minimum of more with
# BENCH_REPETITIONS).
load, start = minimum("phrasefile_load_cold/stagesum"), minimum("program_ready/emptyprogram")
if load is not None and start is not None:
    benchmarks.append({
        "name": "program_ready/stagesum", "run_name": "program_ready/stagesum", "run_type": "iteration",
        "family_index": 1 + max(b.get("family_index", 0) for b in benchmarks), "per_family_instance_index": 0,
        "repetitions": 1, "repetition_index": 0, "threads": 1, "iterations": 1,
        "real_time": load + start, "cpu_time": load + start, "time_unit": "ms",
        "label": "phrasefile_load_cold/stagesum (mean of 5 fresh processes) + program_ready/emptyprogram (min)",
        "phrasefile_load_cold_stagesum_ms": load, "emptyprogram_ms": start})
    ours = [b["real_time"] for b in benchmarks
            if b.get("name") == "program_ready/ours_median" and b.get("time_unit") == "ms"]
    if ours:
        print(f"bench: program_ready/ours median {ours[0]:.1f} ms, stagesum {load + start:.1f} ms "
              f"({ours[0] / (load + start):.2f}x)")
    other = [b["real_time"] for b in benchmarks
             if b.get("name") == "program_ready/other_median" and b.get("time_unit") == "ms"]
    if other:
        print(f"bench: program_ready/other median {other[0]:.1f} ms ({other[0] / (load + start):.2f}x)")

# The phrase file's pairs: ours's median against its stage sum's median,
# from the same interleaved repetitions. A save's disk flushes are measured
# apart on both sides: their work (the real time less the flushes) is
# compared, ours's flush given beside it.
def median(pair, field="real_time"):
    for b in benchmarks:
        if ("/".join(b.get("run_name", "").split("/")[:2]) == pair and b.get("run_type") == "aggregate"
                and b.get("aggregate_name") == "median"):
            if field == "real_time":
                return b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
            return b.get(field)
    return None

for name in ("phrasefile_load", "phrasefile_load_prose", "phrasefile_save", "phrasefile_save_prose"):
    ours, sum_ = median(f"{name}/ours"), median(f"{name}/stagesum")
    if ours is None or sum_ is None:
        continue
    if name.startswith("phrasefile_save"):
        work, flush = median(f"{name}/ours", "work_ms"), median(f"{name}/ours", "flush_ms")
        peer = median(f"{name}/stagesum", "work_ms")
        if work is not None and flush is not None and peer:
            print(f"bench: {name}/ours median work {work:.2f} ms + flush {flush:.2f} ms, "
                  f"stagesum median work {peer:.2f} ms ({work / peer:.2f}x + the flush)")
            continue
    print(f"bench: {name}/ours median {ours:.2f} ms, stagesum median {sum_:.2f} ms ({ours / sum_:.2f}x)")
# The first openings after the start (each within 500 ms), beside the
# program's CPU time meanwhile.
for name in ("editor_open_first/ours", "options_open_first/ours", "menu_painted_first/ours"):
    for b in benchmarks:
        if b.get("name") == name and b.get("run_type") == "iteration" and not b.get("error_occurred"):
            cpu = f", CPU {b['cpu_time']:.0f} ms" if b["cpu_time"] != b["real_time"] else ""
            print(f"bench: {name} {b['real_time']:.1f} ms{cpu} (limit 500 ms)")
json.dump(merged, open(out_path, "w"), indent=2)
print(f"bench: {len(benchmarks)} entries in {out_path}")
PY
