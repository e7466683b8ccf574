# shellcheck shell=bash
# scripts/dev bench: the benchmark, optimised, against the virtual mouse.
# Sourced by scripts/dev, in the source folder, after lib.sh.

verb_bench() {
  dev_setup build
  dev_build release --target mirel_bench mirel-virtual
  exec build/release/bench/mirel_bench build/release/tests/virtual/mirel "$@"
}
