#!/usr/bin/env bash
# Builds the Jet reader fuzzer with clang (apart from the CMake tree) and runs
# it for SECONDS (default 1800). Not part of CI. Everything goes to fuzz-out/.
#   scripts/fuzz-jet-reader.sh [SECONDS]
# Reproduce a finding: fuzz-out/jet-reader-fuzz fuzz-out/artifacts/crash-...
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/fuzz-out"
seconds="${1:-1800}"
cxx="${CXX_FUZZ:-clang++}"
fixtures="$root/../shared/fixtures"

# Seeds are 30–100 KB; this keeps whole seeds and most sample files (Jet4
# pages are 4096 bytes) without letting inputs grow far past them.
max_len=147456

flags=(-std=c++20 -g -O1 -I"$root/src" -fno-sanitize-recover=all)
mkdir -p "$out/obj" "$out/corpus" "$out/corpus-seeds" "$out/artifacts"

# Same lock as scripts/build.sh: two cores, one compile at a time.
(
    flock 9
    objs=()
    for src in "$root"/src/codedb/jet/*.cpp; do
        obj="$out/obj/$(basename "${src%.cpp}").o"
        "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link,address,undefined -c "$src" -o "$obj"
        objs+=("$obj")
    done
    "$cxx" "${flags[@]}" -fsanitize=fuzzer,address,undefined \
        "$root/tests/fuzz/JetReaderFuzz.cpp" "${objs[@]}" -o "$out/jet-reader-fuzz"
    "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link,address,undefined \
        "$root/tests/fuzz/MakeSeeds.cpp" "${objs[@]}" -o "$out/make-seeds"
) 9>/tmp/codewriter-build.lock

"$out/make-seeds" "$out/corpus-seeds"

# The sample files are read where they are, never copied.
corpora=("$out/corpus" "$out/corpus-seeds")
[ -d "$fixtures" ] && corpora+=("$fixtures")

log="$out/last-run.log"
set +e
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
"$out/jet-reader-fuzz" "${corpora[@]}" \
    -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
    -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e

echo "---- final stats (also in $log)"
grep '^stat::' "$log" || true
echo "corpus: $(find "$out/corpus" -type f | wc -l) files, $(du -sh "$out/corpus" | cut -f1)"
exit "$status"
