#!/bin/sh
# The Windows build's archives opened by the Linux ZIP tools. ZipWriteTree, the Windows program run
# under Wine, packs a small tree (names with spaces and non-ASCII letters, an empty file, noise, an
# already compressed file, which is stored) with and without a password; Info-ZIP unzip and 7-Zip
# test every member (data and CRC-32), then extract the archives, and each extracted tree must equal
# the packed one.
#
#   ZipWindowsInterop_test.sh WORK-FOLDER COMMAND...
#
# COMMAND runs ZipWriteTree (the emulator, then the program). WORK-FOLDER is made afresh. Exit status
# 77 (a skip for CTest) when unzip or 7zz is missing.
set -eu
work=$1
shift
password=Interop-Pass_42

for tool in unzip 7zz; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done

rm -rf "$work"
mkdir -p "$work"
cd "$work"
mkdir -p "tree/Dossier été" tree/Game/de tree/empty-folder
printf 'Contenu du dossier\r\n' >"tree/Dossier été/archive ü.txt"
i=0
while [ "$i" -lt 2000 ]; do
  echo "Back Menu Start {0} items Options <Bold>Quit</>"
  i=$((i + 1))
done >tree/Game/de/Game.archive
head -c 70000 /dev/urandom >tree/noise.bin
gzip -c tree/Game/de/Game.archive >tree/pre.gz
: >tree/empty.txt

# Relative paths: Wine starts the program in this folder.
"$@" plain.zip tree
"$@" locked.zip tree "$password"

unzip -tq plain.zip
unzip -tq -P "$password" locked.zip
7zz t -bd plain.zip >7zz.log || { cat 7zz.log; exit 1; }
7zz t -bd "-p$password" locked.zip >7zz.log || { cat 7zz.log; exit 1; }

unzip -q plain.zip -d unzip-plain
unzip -q -P "$password" locked.zip -d unzip-locked
7zz x -bd -y -o7zz-plain plain.zip >7zz.log || { cat 7zz.log; exit 1; }
7zz x -bd -y "-p$password" -o7zz-locked locked.zip >7zz.log || { cat 7zz.log; exit 1; }
for out in unzip-plain unzip-locked 7zz-plain 7zz-locked; do
  diff -r tree "$out"
done
echo "unzip and 7zz test and extract the Windows build's archives"
