# shellcheck shell=bash
# scripts/dev run: mirel built optimised, and run. Sourced by scripts/dev, in
# the source folder, after lib.sh.

verb_run() {
  dev_setup build
  dev_build release --target mirel
  exec build/release/mirel-cli/mirel "$@"
}
