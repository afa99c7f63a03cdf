#!/usr/bin/env bash
# Builds the Jet writer fuzzer with clang (apart from the CMake tree) and runs
# it for SECONDS (default 2400): an add, an update and a remove through the
# code library on a scratch copy of each input. Not part of CI. Everything
# goes to fuzz-out/.
#   scripts/fuzz-jet-writer.sh [SECONDS]
# Reproduce a finding: fuzz-out/jet-writer-fuzz fuzz-out/artifacts-writer/crash-...
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/fuzz-out"
seconds="${1:-2400}"
cxx="${CXX_FUZZ:-clang++}"
fixtures="$root/../shared/fixtures"

if ! command -v "$cxx" >/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update
    # libclang-rt-dev carries libFuzzer and the sanitizer runtimes.
    $sudo apt-get install -y --no-install-recommends clang libclang-rt-dev pkg-config qt6-base-dev libicu-dev
fi

# Same bound as the reader fuzzer: whole seeds and sample files, no more.
max_len=147456

flags=(-std=c++20 -g -O1 -fPIC -I"$root/src" -fno-sanitize-recover=all)
read -r -a qt <<<"$(pkg-config --cflags Qt6Core icu-i18n icu-uc)"
read -r -a libs <<<"$(pkg-config --libs Qt6Core icu-i18n icu-uc)"
obj="$out/obj-writer"
mkdir -p "$obj" "$out/corpus-writer" "$out/corpus-writer-seeds" "$out/artifacts-writer"

# Same lock as scripts/build.sh: two cores, one compile at a time.
(
    flock 9
    objs=()
    for src in "$root"/src/codedb/jet/*.cpp "$root"/src/codedb/*.cpp; do
        o="$obj/$(basename "${src%.cpp}").o"
        "$cxx" "${flags[@]}" "${qt[@]}" -fsanitize=fuzzer-no-link,address,undefined -c "$src" -o "$o"
        objs+=("$o")
    done
    "$cxx" "${flags[@]}" "${qt[@]}" -fsanitize=fuzzer,address,undefined \
        "$root/tests/fuzz/JetWriterFuzz.cpp" "${objs[@]}" "${libs[@]}" -o "$out/jet-writer-fuzz"
    "$cxx" "${flags[@]}" "${qt[@]}" -fsanitize=address,undefined \
        "$root/tests/fuzz/MakeLibrarySeeds.cpp" "${objs[@]}" "${libs[@]}" -o "$out/make-library-seeds"
) 9>/tmp/codewriter-build.lock

ASAN_OPTIONS=detect_leaks=0 "$out/make-library-seeds" "$out/corpus-writer-seeds"
# Libraries shaped by Access (an ID AutoNumber primary key, one or two index
# pages), made by the index oracle when it is there: the writer keeps their
# indexes, so every change goes through index maintenance and the journal.
oracle="$root/../shared/oracles/jackcess/run.sh"
if [ -x "$oracle" ]; then
    for rows in 3 60 300; do
        "$oracle" make "$out/corpus-writer-seeds/oracle-pk-$rows.mdb" V2000 pk --generate "$rows" || true
    done
fi

# The sample files are read where they are, never copied. They hold no table
# DATA, so they only feed mutations (crossover, spliced pages).
corpora=("$out/corpus-writer" "$out/corpus-writer-seeds")
[ -d "$fixtures" ] && corpora+=("$fixtures")

log="$out/last-writer-run.log"
set +e
# Low priority: others build on the same two cores. One job only.
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
nice -n 19 "$out/jet-writer-fuzz" "${corpora[@]}" \
    -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
    -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$out/artifacts-writer/" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e

echo "---- final stats (also in $log)"
grep '^stat::' "$log" || true
echo "corpus: $(find "$out/corpus-writer" -type f | wc -l) files, $(du -sh "$out/corpus-writer" | cut -f1)"
exit "$status"
