# shellcheck shell=bash
# scripts/dev order: cmake/startup-order.ld written anew from the benchmark's
# profile. Sourced by scripts/dev, in the source folder, after lib.sh.

verb_order() {
  dev_setup build
  dev_build release --target mirel_bench mirel-virtual
  dev_step "Profiling common commands for the start-up order"
  build/release/bench/mirel_bench --startup-order build/release/tests/virtual/mirel \
    > build/release/startup-order.ld
  mv build/release/startup-order.ld cmake/startup-order.ld
  dev_step "Relinking with the new order"
  dev_build release --target mirel mirel-virtual
}
