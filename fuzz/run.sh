#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/fuzz_*.cpp) with clang and sanitizers in
# fuzz/build, replays the kept crash inputs of fuzz/regressions/<target>/,
# then fuzzes each target for FUZZ_SECONDS (default 60; 0 only replays).
# Seeds come from fuzz/corpus/<target>/. Targets may be named as arguments.
#
# New crash inputs go to fuzz/build/findings/<target>/. They are copied into
# fuzz/regressions/<target>/ (and so kept in the tree and replayed on every
# run) only when asked: with --keep or FUZZ_KEEP=1, also after an earlier run
# (FUZZ_SECONDS=0 fuzz/run.sh --keep <target>).
#
#   fuzz/run.sh [--keep] [target...]
#   FUZZ_SECONDS=30 FUZZ_JOBS=1 fuzz/run.sh fuzz_framing
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
BUILD="$ROOT/fuzz/build"
FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
FUZZ_JOBS="${FUZZ_JOBS:-$(nproc)}"
FUZZ_KEEP="${FUZZ_KEEP:-0}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# A 64 MB quarantine (default 256) is far more than one input frees, and
# keeps the memory small and the runs fast.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:quarantine_size_mb=64}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

targets=()
for arg in "$@"; do
  case "$arg" in
    --keep) FUZZ_KEEP=1 ;;
    -*) echo "unknown option: $arg" >&2; exit 2 ;;
    *) targets+=("$arg") ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$ROOT"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="${CC:-clang-14}" -DCMAKE_CXX_COMPILER="${CXX:-clang++-14}" \
    -DZEMLAR_FUZZ=ON -DZEMLAR_BUILD_TESTS=OFF -DZEMLAR_BUILD_BENCH=OFF >/dev/null || exit 1
fi
cmake --build "$BUILD" --target "${targets[@]}" -- -j"$FUZZ_JOBS" || exit 1

status=0
for t in "${targets[@]}"; do
  bin="$BUILD/bin/$t"
  seeds="$ROOT/fuzz/corpus/$t"
  regressions="$ROOT/fuzz/regressions/$t"
  findings="$BUILD/findings/$t"
  work="$BUILD/corpus/$t"
  mkdir -p "$seeds" "$findings" "$work"

  kept=()
  [ -d "$regressions" ] && kept=("$regressions"/*)
  if [ ${#kept[@]} -gt 0 ] && [ -e "${kept[0]}" ]; then
    echo "== $t: replaying ${#kept[@]} regression input(s)"
    if ! "$bin" "${kept[@]}" >"$BUILD/$t.replay.log" 2>&1; then
      echo "!! $t: a regression input fails again, see $BUILD/$t.replay.log"
      status=1
      continue
    fi
  fi

  if [ "$FUZZ_SECONDS" -gt 0 ]; then
    echo "== $t: fuzzing for $FUZZ_SECONDS s"
    before=$(ls -A "$findings" | wc -l)
    "$bin" -max_total_time="$FUZZ_SECONDS" -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="$findings/" "$work" "$seeds" >"$BUILD/$t.log" 2>&1
    rc=$?
    grep -E "stat::number_of_executed_units|stat::new_units_added|stat::peak_rss_mb" "$BUILD/$t.log" | sed "s/^/   /"
    grep -E "^#[0-9]+[[:space:]]+DONE" "$BUILD/$t.log" | tail -1 | sed "s/^/   /"
    if [ $rc -ne 0 ]; then
      echo "!! $t: finding (exit $rc), log $BUILD/$t.log"
      status=1
    elif [ "$(ls -A "$findings" | wc -l)" -gt "$before" ]; then
      echo "   $t: new slow input(s), log $BUILD/$t.log"
    fi
  fi

  # Findings of this run or an earlier one that are not kept yet.
  new=()
  for f in "$findings"/*; do
    [ -e "$f" ] && [ ! -e "$regressions/$(basename "$f")" ] && new+=("$f")
  done
  if [ ${#new[@]} -gt 0 ] && [ "$FUZZ_KEEP" = 1 ]; then
    mkdir -p "$regressions"
    cp "${new[@]}" "$regressions"/
    echo "   kept in $regressions/: ${new[*]##*/}"
  elif [ ${#new[@]} -gt 0 ]; then
    echo "   ${#new[@]} input(s) in $findings/ (--keep or FUZZ_KEEP=1 copies them into $regressions/)"
  fi
done
exit $status
