# shellcheck shell=bash
# Building with the CMake presets, and the fuzz runs. Sourced by scripts/dev,
# in the source folder.

# Building as root in a tree that a user owns leaves root-owned files that
# break the user's next build; a tree that root owns (a fresh clone in CI) is
# root's to build in.
check_builder() {
  local owner
  owner=$(stat -c %u .)
  if [ "$(id -u)" -eq 0 ] && [ "$owner" -ne 0 ]; then
    echo "Run scripts/dev as yourself, not as root: this tree belongs to $(id -nu "$owner" 2>/dev/null || echo "user $owner")." >&2
    echo "It asks sudo for the Debian packages only." >&2
    exit 1
  fi
  if [ -e build ] && [ "$(stat -c %u build)" -ne "$(id -u)" ]; then
    echo "build/ belongs to $(stat -c %U build), probably from an earlier run with sudo; remove it (sudo rm -rf build) and try again." >&2
    exit 1
  fi
}

# Configures the preset once, then builds it (passing on the options given,
# such as --target), showing the build's own progress on standard error.
build() {
  local preset=$1
  shift
  check_builder
  if [ ! -f "build/$preset/CMakeCache.txt" ]; then
    step "Configuring the $preset build in build/$preset (the first build takes a few minutes)"
    cmake --preset "$preset" >&2
  fi
  step "Building the $preset build${*:+ ($*)}"
  cmake --build --preset "$preset" "$@" 2>&1 | sed -u '/Built target /d' >&2
}

# Runs every fuzz target of the build preset $2 (default fuzz, the optimised
# one) for $1 seconds, one after the other. New inputs go to
# build/fuzz/corpus/<target>, the seeds in fuzz/corpus/<target> are only
# read; an input that breaks a target is kept in build/fuzz/artifacts/.
fuzz() {
  local seconds=$1 preset=${2:-fuzz}
  if [ "$preset" = fuzz ]; then build fuzz >/dev/null; fi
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
