#!/usr/bin/env bash
# `cmake --install` lays out bin/parlo, bin/parlo-service and share/parlo/ (the plugin's descriptor
# and Resources/ with the command's icon), and the installed parlo finds its icon by its own
# location alone: the prefix is moved after installing, the icon must be found at the new place, and
# with share/parlo taken away the program looks nowhere else (not in the build folder).
#
#   Install_test.sh CMAKE BUILD_DIR REPO_ROOT
set -euo pipefail
cmake=$1
build=$2
repo=$3

work=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! "$cmake" --install "$build" --prefix "$work/installed" >"$work/install.txt" 2>&1; then
  cat "$work/install.txt" >&2
  echo "FAIL: cmake --install $build did not work" >&2
  exit 1
fi
mv "$work/installed" "$work/moved"
prefix=$work/moved

for program in bin/parlo bin/parlo-service; do
  [ -x "$prefix/$program" ] || fail "$program is not installed as a program"
done
for file in parlo.uplugin Resources/ButtonIcon_40x.png; do
  cmp -s "$repo/$file" "$prefix/share/parlo/$file" || fail "share/parlo/$file is not the plugin's $file"
done
"$prefix/bin/parlo-service" --help >"$work/service-help.txt" 2>&1 || fail "the installed parlo-service --help failed"

cp -R "$repo/Examples/SampleGame" "$work/SampleGame"
icon="  icon     parlo.PluginAction in style set parloStyle: $prefix/share/parlo/Resources/ButtonIcon_40x.png (40 x 40)"
if "$prefix/bin/parlo" menus --project "$work/SampleGame" >"$work/menus.txt" 2>&1; then
  grep -qxF "$icon" "$work/menus.txt" || fail "the installed parlo does not show its icon under $prefix/share/parlo"
  ! grep -q 'file missing\|Warning' "$work/menus.txt" || fail "the installed parlo warns or misses its icon"
  ! grep -qF "$build" "$work/menus.txt" || fail "the installed parlo names the build folder"
else
  fail "the installed parlo menus failed"
fi
[ ! -e "$work/SampleGame/Saved" ] || fail "parlo menus wrote into the project"
if [ "$failures" -gt 0 ]; then
  echo "--- parlo menus:" >&2
  cat "$work/menus.txt" >&2
fi

# Without share/parlo beside it, the program says where it looked and has no icon: it falls back on
# no folder fixed at build time.
mv "$prefix/share" "$work/share-away"
if "$prefix/bin/parlo" menus --project "$work/SampleGame" >"$work/menus-alone.txt" 2>&1; then
  grep -qF "looked in $prefix/share/parlo and $prefix/bin" "$work/menus-alone.txt" ||
    fail "without share/parlo the program does not say where it looked"
  grep -qF "ButtonIcon_40x.png (40 x 40, file missing)" "$work/menus-alone.txt" ||
    fail "without share/parlo the icon is not reported missing"
  ! grep -qF "$build" "$work/menus-alone.txt" || fail "without share/parlo the program reached the build folder"
else
  fail "parlo menus without share/parlo failed"
fi
if [ "$failures" -gt 0 ]; then
  echo "--- parlo menus without share/parlo:" >&2
  cat "$work/menus-alone.txt" >&2
  echo "$failures failed" >&2
  exit 1
fi
echo "installed to a fresh prefix, moved it, and the installed parlo found its icon there"
