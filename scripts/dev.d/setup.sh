# shellcheck shell=bash
# scripts/dev setup: the Debian packages and the deb-src entry of every verb
# (lib.sh's dev_setup). Sourced by scripts/dev, in the source folder, after
# lib.sh.

verb_setup() {
  dev_setup all
}
