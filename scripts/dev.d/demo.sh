# shellcheck shell=bash
# scripts/dev demo: mirel against two virtual Razer mice. Sourced by
# scripts/dev, in the source folder, after lib.sh.

verb_demo() {
  dev_setup build
  dev_build release --target mirel-virtual
  # The virtual mouse keeps what is written beside its scenario, so the
  # demo works on a copy that lives as long as the build directory.
  mkdir -p build/demo
  [ -f build/demo/demo.txt ] || cp tests/scenarios/demo.txt build/demo/
  MIREL_VIRTUAL_MOUSE=build/demo/demo.txt exec build/release/tests/virtual/mirel "$@"
}
