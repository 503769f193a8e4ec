#!/usr/bin/env bash
# Runs the layout passes over every PDF of ../shared/corpus (when present)
# with nxpdf-layout --check --times and sums up what went wrong. Not part of
# CI.
#
#   scripts/layout-sweep.sh [corpus-dir]
#
# Prints each file that crashed or hung, then: files, pages, pages that could
# not be interpreted, crashes, hangs (a file gets 60 seconds, or
# NXPDF_SWEEP_TIMEOUT), pages losing or gaining characters through the table
# pass and through all four passes, inconsistent tables, runs in two tables,
# link regions that got runs, and the median and worst ratio of the passes'
# time to the interpretation's time. NXPDF_LAYOUT names an nxpdf-layout
# already built; else build/asan's is built (AddressSanitizer and UBSan).
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
corpus="${1:-$root/../shared/corpus}"
[ -d "$corpus" ] || exit 0

tool="${NXPDF_LAYOUT:-}"
if [ -z "$tool" ]; then
  build="$root/build/asan"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNXPDF_SANITIZE=ON -DNXPDF_WERROR=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-Og -g1" >/dev/null || exit 1
  cmake --build "$build" --target nxpdf-layout -j"${NXPDF_JOBS:-2}" >/dev/null || exit 1
  tool="$build/tools/nxpdf-layout"
fi
limit="${NXPDF_SWEEP_TIMEOUT:-60}"

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
# A copy, so that a rebuild during the sweep does not pull the tool away.
cp "$tool" "$out/nxpdf-layout" || exit 1
tool="$out/nxpdf-layout"
export ASAN_OPTIONS="exitcode=99:detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=99"
: >"$out/status"
n=0
while IFS= read -r -d '' pdf; do
  n=$((n + 1))
  rel="${pdf#"$corpus"/}"
  # The password-protected sample opens with its known password.
  args=(--check --times)
  case "$rel" in *password*) args+=(--password openpassword) ;; esac
  timeout -k 5 "$limit" "$tool" "${args[@]}" "$pdf" >"$out/$n.jsonl" 2>"$out/$n.err"
  rc=$?
  printf '%s\t%s\t%s\n' "$rc" "$n" "$rel" >>"$out/status"
done < <(find "$corpus" -name '*.pdf' -print0 | sort -z)

python3 - "$out" <<'PY'
import json, os, statistics, sys
out = sys.argv[1]
files = pages = page_errors = open_failures = 0
crashes, hangs = [], []
lost_a, lost_all, gained_all = [], [], []
inconsistent, shared, ratios = [], [], []
link_pages = regions = linked = 0
for line in open(os.path.join(out, "status")):
    rc, n, rel = line.rstrip("\n").split("\t")
    rc = int(rc)
    files += 1
    if rc in (124, 137):
        hangs.append(rel)
    elif rc == 1:
        open_failures += 1
    elif rc != 0:
        crashes.append((rel, rc))
    for text in open(os.path.join(out, n + ".jsonl"), errors="replace"):
        try:
            page = json.loads(text)
        except ValueError:
            continue
        pages += 1
        where = f"{rel} p{page['page']}"
        if "error" in page:
            page_errors += 1
            continue
        check = page.get("check", {})
        if check.get("through_tables", {}).get("lost", 0):
            lost_a.append((where, check["through_tables"]["lost"], check["through_tables"].get("lost_sample", "")))
        if check.get("through_all", {}).get("lost", 0):
            lost_all.append((where, check["through_all"]["lost"], check["through_all"].get("lost_sample", "")))
        if check.get("through_all", {}).get("gained", 0):
            gained_all.append((where, check["through_all"]["gained"]))
        if check.get("inconsistent_tables"):
            inconsistent.append((where, check["inconsistent_tables"]))
        if check.get("runs_in_two_tables"):
            shared.append((where, check["runs_in_two_tables"]))
        if "link_regions" in check:
            link_pages += 1
            regions += check["link_regions"]
            linked += check["link_regions_with_runs"]
        times = page.get("times")
        if times and times["interpret"] > 0.05:
            passes = times["tables"] + times["lists"] + times["structure"] + times["coalesce"]
            ratios.append((passes / times["interpret"], where))

for rel, rc in crashes:
    print(f"CRASH {rel} (exit {rc})")
for rel in hangs:
    print(f"HANG {rel}")
def listing(title, items):
    print(f"{title}: {len(items)}")
    for item in items[:15]:
        print("   ", *item)
print(f"files {files}, pages {pages}, files not opened {open_failures}, pages not interpreted {page_errors}")
print(f"crashes {len(crashes)}, hangs {len(hangs)}")
listing("pages losing characters through the table pass", lost_a)
listing("pages losing characters through all passes", lost_all)
listing("pages gaining characters through all passes", gained_all)
listing("pages with inconsistent tables", inconsistent)
listing("pages with runs in two tables", shared)
print(f"link regions: {linked} of {regions} got runs, on {link_pages} pages")
if ratios:
    ratios.sort()
    median = ratios[len(ratios) // 2][0]
    print(f"passes/interpretation time: median {median:.3f}, worst {ratios[-1][0]:.3f} ({ratios[-1][1]})")
PY
