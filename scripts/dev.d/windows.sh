# shellcheck shell=bash
# scripts/dev windows: mirel.exe cross-compiled with mingw-w64 against
# Debian's hidapi source, and its smoke test under wine. Sourced by
# scripts/dev (and test.sh), in the source folder, after lib.sh.

# What the Windows executable is checked with under wine. Each line is a name
# and the arguments, split at spaces. Cases named mouse-* look for a mouse,
# where there is none: wine's hid.dll and cfgmgr32 lack functions that hidapi
# resolves when it starts, so there such a run may also end as that failure
# (status 1 and the report below) instead of as the Linux run does.
windows_smoke_cases=(
  "help|--help"
  "version|--version"
  "help-dpi|help dpi"
  "usage-error|dpi 1600 800"
  "unknown-subcommand|frobnicate"
  "apply-usage|apply"
  "udev-show|udev show"
  "udev-install|udev install --yes"
  "mouse-check|check"
  "mouse-list|list"
)
windows_smoke_no_hidapi='Error: failed to initialize hidapi'

# The wineserver of the smoke runs' prefix while it may be running; the script
# stops it when it ends, however it ends, so that none outlives a failed run.
windows_wine_server=
windows_stop_wine_server() {
  [ -n "$windows_wine_server" ] || return 0
  "$windows_wine_server" -k 2>/dev/null || true
  windows_wine_server=
}

# Runs mirel.exe under wine with each case above and compares standard
# output, standard error and exit status with the Linux executable $1's
# (line endings aside; the build time in the version stamps aside). The
# Linux executable is started through a link named mirel.exe, since usage
# lines name the program by the file name it was started under. udev is
# Linux's alone: there Windows must refuse with status 1.
windows_smoke() {
  local linux=$1 exe=build/windows/mirel-cli/mirel.exe dir=build/windows/smoke top=$PWD
  # Debian's wine wrapper complains on every start when the 32-bit half is
  # missing; the loader itself does not.
  local wine=wine wineserver=wineserver candidate
  for candidate in /usr/lib/wine/wine64 /usr/lib/wine/wine; do
    if [ -x "$candidate" ]; then wine=$candidate; break; fi
  done
  for candidate in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
    if [ -x "$candidate" ]; then wineserver=$candidate; break; fi
  done
  export WINEPREFIX="$PWD/build/windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
  unset MIREL_LOG MIREL_LOG_STYLE DISPLAY
  windows_wine_server=$wineserver
  trap windows_stop_wine_server EXIT
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    dev_step "Making the wine prefix in $WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1
    # wineboot leaves its server running for a while; the prefix is complete
    # once that one has written the registry and gone.
    "$wineserver" -w
  fi
  # One wine server for all the runs, stopped at the end.
  "$wineserver" -p
  rm -rf "$dir"
  mkdir -p "$dir/linux" "$dir/windows" "$dir/run"
  ln -s "$PWD/$linux" "$dir/linux/mirel.exe"
  dev_step "Comparing mirel.exe under wine with $linux"
  local case name args failed=0 status_linux status_windows
  for case in "${windows_smoke_cases[@]}"; do
    name=${case%%|*}
    read -r -a args <<<"${case#*|}"
    status_linux=0 status_windows=0
    # Each runs in a folder of the smoke's own, where what a command writes
    # beside it (check's trace file) stays out of the source tree.
    (cd "$dir/run" && exec "$top/$dir/linux/mirel.exe" "${args[@]}") \
      >"$dir/$name.linux.out" 2>"$dir/$name.linux.err" || status_linux=$?
    (cd "$dir/run" && exec "$wine" "$top/$exe" "${args[@]}") </dev/null \
      >"$dir/$name.windows.out" 2>"$dir/$name.windows.err" || status_windows=$?
    local stream
    for stream in out err; do
      sed -i 's/\r$//; s/, built [^)]*)/, built TIME)/' "$dir/$name.windows.$stream" "$dir/$name.linux.$stream"
    done
    if [ "${name%%-*}" = udev ]; then
      printf 'Error: udev rules apply only on Linux\n' >"$dir/$name.linux.err"
      : >"$dir/$name.linux.out"
      status_linux=1
    fi
    if [ "$status_windows" = "$status_linux" ] &&
       cmp -s "$dir/$name.linux.out" "$dir/$name.windows.out" &&
       cmp -s "$dir/$name.linux.err" "$dir/$name.windows.err"; then
      printf '%-20s ok (status %s)\n' "$name" "$status_windows"
    elif [ "${name%%-*}" = mouse ] && [ "$status_windows" = 1 ] &&
         [ ! -s "$dir/$name.windows.out" ] &&
         [ "$(head -n 1 "$dir/$name.windows.err")" = "$windows_smoke_no_hidapi" ]; then
      printf '%-20s ok (status 1, no hidapi under wine)\n' "$name"
    else
      printf '%-20s FAILED: status %s, expected %s\n' "$name" "$status_windows" "$status_linux"
      diff -u "$dir/$name.linux.out" "$dir/$name.windows.out" || true
      diff -u "$dir/$name.linux.err" "$dir/$name.windows.err" || true
      failed=1
    fi
  done
  windows_stop_wine_server
  return "$failed"
}

# Builds mirel.exe with mingw-w64 (only the one target: no tests, no
# completions) and smokes it against the Linux executable $1.
windows_build() {
  if ! dev_hidapi_source; then
    # A mirror that does not serve the source of this release's hidapi
    # leaves nothing to build from. CI must build the Windows executable;
    # elsewhere the rest of the tests have passed, so say so and go on.
    if [ -n "${CI:-}" ]; then
      echo "windows: cannot fetch Debian's hidapi source package (see above)" >&2
      return 1
    fi
    dev_step "Skipping the Windows build: APT could not fetch Debian's hidapi source package (see above)"
    return 0
  fi
  dev_build windows --target mirel
  windows_smoke "$1"
}

verb_windows() {
  dev_setup build windows source
  dev_build release --target mirel
  windows_build build/release/mirel-cli/mirel
}
