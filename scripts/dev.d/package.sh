# shellcheck shell=bash
# scripts/dev package: the Debian package, built optimised. Sourced by
# scripts/dev, in the source folder, after lib.sh.

verb_package() {
  dev_setup build package
  dev_build release --target mirel-dist
  dev_step "Packaging"
  (cd build/release && cpack -G DEB >&2)
  ls build/release/mirel_*.deb
}
