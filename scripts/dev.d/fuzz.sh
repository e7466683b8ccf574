# shellcheck shell=bash
# scripts/dev fuzz: the fuzz runs. Sourced by scripts/dev (and test.sh), in
# the source folder, after lib.sh.

# Runs every fuzz target of the build preset $2 (default fuzz, the optimised
# one) for $1 seconds, one after the other. New inputs go to
# build/fuzz/corpus/<target>, the seeds in fuzz/corpus/<target> are only
# read; an input that breaks a target is kept in build/fuzz/artifacts/.
fuzz_targets() {
  local seconds=$1 preset=${2:-fuzz}
  if [ "$preset" = fuzz ]; then dev_build fuzz >/dev/null; fi
  mkdir -p build/fuzz/artifacts
  local source target log
  for source in fuzz/*_fuzzer.cc; do
    target=$(basename "$source" .cc)
    mkdir -p "build/fuzz/corpus/$target"
    log="build/fuzz/$target.log"
    if ! "build/$preset/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
        -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$target-" \
        "build/fuzz/corpus/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
      tail -n 40 "$log" >&2
      echo "fuzz: $target failed; its log is $log" >&2
      return 1
    fi
    printf '%-22s %12s executions in %s s\n' "$target" \
      "$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")" "$seconds"
  done
}

verb_fuzz() {
  dev_setup build fuzz
  fuzz_targets "${1:-60}"
}
