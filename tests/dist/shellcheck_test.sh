#!/usr/bin/env bash
# Every shell script in the source tree passes shellcheck, with its default
# checks. A shell script is a file that git tracks (in a source folder without
# git: any file outside build/) whose name ends in .sh, whose first line starts
# sh or bash, or that names its shell to shellcheck; each is checked from its
# own folder, so that the files it sources are found as it names them. The
# shell code in dist/completions is a template that the build fills in with
# the grammar: it is checked as the bash script made of it (zsh and fish have
# no shellcheck; completion_test.sh runs their own checks).
# Run as: shellcheck_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
src=$1
build=$2
templates=dist/completions/

# The files of the source tree, relative to it, one a line.
source_files() {
  if git -C "$src" -c safe.directory="$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$src" -c safe.directory="$src" ls-files --cached --others --exclude-standard
  else
    (cd "$src" && find . \( -path ./build -o -path ./.git \) -prune -o -type f -print | sed 's|^\./||')
  fi
}

is_shell_script() {
  local first=
  case $1 in *.sh) return 0 ;; esac
  IFS= read -r first <"$1" 2>/dev/null || true
  [[ $first =~ ^'#!'(.*[/[:space:]])?(ba)?sh([[:space:]]|$) ||
     $first =~ ^'#'[[:space:]]*shellcheck[[:space:]]+shell= ]]
}

# check FOLDER FILE: shellcheck FILE from FOLDER.
check() {
  local report
  if ! report=$(cd "$1" && shellcheck -x "$2" 2>&1); then
    fail "shellcheck rejects $2 (in $1):"$'\n'"$report"
  fi
}

command -v shellcheck >/dev/null || { echo "shellcheck is not installed (scripts/dev setup installs it)" >&2; exit 1; }

checked=()
while IFS= read -r file; do
  [ -f "$src/$file" ] || continue  # deleted, not yet committed
  case $file in "$templates"*) continue ;; esac
  is_shell_script "$src/$file" || continue
  check "$src/$(dirname "$file")" "$(basename "$file")"
  checked+=("$file")
done < <(source_files)

completion=$build/dist/completions/mirel
if [ -f "$completion" ]; then
  check "$(dirname "$completion")" "$(basename "$completion")"
  checked+=("$completion")
else
  fail "the build has not written the bash completion $completion"
fi

# A lister that finds nothing would pass any tree.
for expected in scripts/dev tests/dist/lib.sh; do
  [[ " ${checked[*]} " == *" $expected "* ]] || fail "$expected was not checked"
done
printf 'checked %s\n' "${checked[@]}"
finish
