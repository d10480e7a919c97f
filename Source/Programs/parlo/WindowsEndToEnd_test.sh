#!/usr/bin/env bash
# parlo.exe as a Windows user runs it, under Wine, against the Linux parlo-service on 127.0.0.1:
#   1. `parlo.exe translate --yes` on a copy of Examples/SampleGame in a folder whose name has a
#      space and non-ASCII letters must exit 0 and apply the same translations as the Linux parlo
#      on another copy (every archive and compiled resource byte for byte; the word-count report
#      differs only in its time stamps, the backup only in its members' dates), and write its log
#      into the project; the user's settings go to Saved/Config/Windows/Engine.ini;
#   2. a ZIP written by `parlo.exe zip create` (names with non-ASCII letters) is tested and extracted
#      by the Linux unzip and 7zz, and an archive whose names are in the OEM code page, without the
#      UTF-8 flag (as Windows archivers write them), is listed and extracted by parlo.exe with the
#      names it had.
#
#   WindowsEndToEnd_test.sh WORK-FOLDER REPO-ROOT LINUX-BIN-DIR WINE-RUN WINE-PREFIX PARLO-EXE
#
# LINUX-BIN-DIR holds the Linux build's parlo and parlo-service. Exit status 77 (a skip for CTest)
# when they or unzip/7zz are missing.
set -euo pipefail
work=$1 repo=$2 linux_bin=$3 wine_run=$4 prefix=$5 parlo_exe=$6
export LC_ALL=C.UTF-8 # Wine hands non-ASCII arguments over in the locale's encoding

for program in "$linux_bin/parlo" "$linux_bin/parlo-service"; do
  if [ ! -x "$program" ]; then
    echo "$program is not built (build the Linux preset first: scripts/test does)"
    exit 77
  fi
done
for tool in unzip 7zz python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done

wine() { "$wine_run" "$prefix" "$parlo_exe" "$@"; }
# The Windows form of a Linux path: Wine's drive Z: is the Linux root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

rm -rf "$work"
mkdir -p "$work"
service_pid=""
finish() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
}
trap finish EXIT

"$linux_bin/parlo-service" --listen 127.0.0.1:0 >"$work/service.out" 2>"$work/service.log" &
service_pid=$!
url=""
for _ in $(seq 300); do
  first=$(head -n 1 "$work/service.out")
  if [[ "$first" =~ ^parlo-service\ listening\ on\ (http://127\.0\.0\.1:[0-9]+)$ ]]; then
    url=${BASH_REMATCH[1]}
    break
  fi
  kill -0 "$service_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "parlo-service did not start:"
  cat "$work/service.out" "$work/service.log"
  exit 1
fi

# 1. The button press.
linux_copy="$work/linux/SampleGame"
windows_copy="$work/windows/Spiel Übersetzung"
mkdir -p "$work/linux" "$work/windows"
cp -R "$repo/Examples/SampleGame" "$linux_copy"
cp -R "$repo/Examples/SampleGame" "$windows_copy"

"$linux_bin/parlo" translate --yes --host "$url" --project "$linux_copy" >"$work/linux.txt" 2>&1 || {
  cat "$work/linux.txt"
  echo "the Linux parlo failed"
  exit 1
}
status=0
wine translate --yes --host "$url" --project "$(windows_path "$windows_copy")" >"$work/windows.txt" 2>&1 ||
  status=$?
cat "$work/windows.txt"
if [ "$status" -ne 0 ]; then
  echo "parlo.exe translate exited with $status; the service's log:"
  cat "$work/service.log"
  exit 1
fi

# Same translations: every localization file equal, but the report's time stamps.
(cd "$linux_copy" && find Content/Localization -type f | sort) >"$work/linux-files.txt"
(cd "$windows_copy" && find Content/Localization -type f | sort) >"$work/windows-files.txt"
diff -u "$work/linux-files.txt" "$work/windows-files.txt"
changed=0
while IFS= read -r file; do
  case "$file" in
    *.csv)
      cut -d, -f2- "$linux_copy/$file" >"$work/a.csv"
      cut -d, -f2- "$windows_copy/$file" >"$work/b.csv"
      cmp "$work/a.csv" "$work/b.csv" || { echo "$file differs beyond its time stamps"; exit 1; }
      ;;
    *.zip)
      # The backup: the same members with the same sizes (their dates are the runs' own).
      "$linux_bin/parlo" zip list "$linux_copy/$file" >"$work/a.list"
      "$linux_bin/parlo" zip list "$windows_copy/$file" >"$work/b.list"
      diff "$work/a.list" "$work/b.list" || { echo "$file holds other members on Windows"; exit 1; }
      ;;
    *)
      cmp "$linux_copy/$file" "$windows_copy/$file" || { echo "$file differs between Linux and Windows"; exit 1; }
      ;;
  esac
  if ! cmp -s "$repo/Examples/SampleGame/$file" "$windows_copy/$file"; then
    changed=$((changed + 1))
  fi
done <"$work/windows-files.txt"
if [ "$changed" -eq 0 ]; then
  echo "parlo.exe exited 0 but changed no localization file"
  exit 1
fi
for file in Saved/Logs/parlo.log Content/Localization/parlo_bak.zip; do
  [ -s "$windows_copy/$file" ] || { echo "parlo.exe left no $file"; exit 1; }
done
echo "parlo.exe translated '$windows_copy' like the Linux parlo ($changed localization files changed)"

# The user's own settings are the Windows ones.
wine settings --project "$(windows_path "$windows_copy")" set Host "$url" >"$work/settings.txt" 2>&1 || {
  cat "$work/settings.txt"
  exit 1
}
if [ ! -f "$windows_copy/Saved/Config/Windows/Engine.ini" ] || [ -e "$windows_copy/Saved/Config/Linux" ]; then
  cat "$work/settings.txt"
  echo "parlo.exe did not save the user's settings in Saved/Config/Windows/Engine.ini"
  exit 1
fi

# 2. Archives between the systems.
cd "$work"
mkdir -p "tree/Menüs été"
printf 'Zurück\r\n' >"tree/Menüs été/Schließen ü.txt"
printf 'plain\n' >tree/plain.txt
wine zip create written.zip tree
unzip -tq written.zip
7zz t -bd written.zip >7zz.log || { cat 7zz.log; exit 1; }
unzip -q written.zip -d unzip-out
diff -r tree unzip-out/tree

# Names in code page 437 without the UTF-8 flag: "Menü/Größe.txt" (ü = 0x81, ö = 0x94, ß = 0xE1).
python3 - <<'PY'
import zipfile
placeholder, oem = "Men#/Gr#@e.txt", "Menü/Größe.txt".encode("cp437")
with zipfile.ZipFile("oem.zip", "w") as archive:
    archive.writestr(placeholder, "Inhalt\n")
data = open("oem.zip", "rb").read()
assert data.count(placeholder.encode()) == 2 and len(oem) == len(placeholder)
data = data.replace(placeholder.encode(), oem)
open("oem.zip", "wb").write(data)
PY
wine zip list oem.zip >oem-list.txt
grep -q "^Menü/Größe.txt	" oem-list.txt || { cat oem-list.txt; echo "parlo.exe did not read the OEM name"; exit 1; }
wine zip extract -d oem-out oem.zip
[ "$(cat "oem-out/Menü/Größe.txt")" = Inhalt ] || { echo "parlo.exe extracted the OEM name wrongly"; ls -R oem-out; exit 1; }
echo "unzip and 7zz read parlo.exe's archive; parlo.exe read the OEM-named one"
