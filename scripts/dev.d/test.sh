# shellcheck shell=bash
# scripts/dev test: every test, what CI runs. Sourced by scripts/dev, in the
# source folder, after lib.sh; it draws on the jobs of the fuzz, windows,
# macos and kernel verbs.

# shellcheck source=fuzz.sh
source scripts/dev.d/fuzz.sh
# shellcheck source=windows.sh
source scripts/dev.d/windows.sh
# shellcheck source=macos.sh
source scripts/dev.d/macos.sh
# shellcheck source=kernel.sh
source scripts/dev.d/kernel.sh

verb_test() {
  dev_setup all
  # One build serves both: the asan build runs the same tests as the debug
  # one, with the sanitizers watching, and holds the fuzz targets for a
  # short run of each; that keeps CI within its budget.
  dev_build asan
  dev_step "Running every fuzz target for 20 seconds"
  fuzz_targets 20 asan
  dev_step "Running the tests"
  ctest --preset asan
  # The same code with the C++ library of macOS's compilers.
  dev_build libcxx
  dev_step "Running the tests of the libc++ build"
  ctest --preset libcxx
  windows_build build/asan/mirel-cli/mirel
  macos_compile
  # Both systemd versions that users run the package with: 252 and 257.
  kernel_tier bookworm
  kernel_tier trixie
}
