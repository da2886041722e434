#!/usr/bin/env bash
# What a Windows user downloads, checked under Wine in a prefix of its own:
# the portable zip runs from a folder it can write (using its data folder in place)
# and from one it cannot (copying the catalogue to %APPDATA%\Kerbwright); its window,
# driven by keys on a stock-shaped game, extracts, switches and restores with the
# bytes the Linux build writes; the installer installs silently with its Start-menu entry, the installed program
# finds its catalogue, and the uninstaller removes what it installed and leaves
# the user's catalogue and own models alone.
#   check-windows-packages.sh BUILD_FOLDER
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
# Its own prefix: the installer and uninstaller go on in processes of their own,
# which `wineserver -w` waits for, and no other test's programs are waited for too.
. "$here/../scripts/wine-session" "$build/wine-packages"
locked=""
cleanup() {
  if [ -n "$locked" ]; then chattr -R -i "$locked" 2>/dev/null || umount "$locked" 2>/dev/null || true; fi
  rm -rf "$work"
  kerb_wine_end
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
run() { "$here/../scripts/wine-run" "$@" | tr -d '\r'; }
unix() { winepath -u "$1" 2>/dev/null; }
winpath() { winepath -w "$1" 2>/dev/null; }
dataline() { run "$1" info | sed -n 's/^data folder: //p'; }

cpack -G "ZIP;NSIS" --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
zip=$(ls "$work"/package/kerbwright-*-windows-x64.zip)
installer=$(ls "$work"/package/kerbwright-*-windows-x64.exe)
name=$(basename "$zip" .zip)

# Portable, in a folder that can be written: its data folder is used in place.
mkdir "$work/portable"
(cd "$work/portable" && cmake -E tar xf "$zip")
top=$work/portable/$name
for f in kerbwright.exe kerbwright-cli.exe README.txt data/preview.bmp data/WalkStyles.kwf data/models/army/model.des \
         data/heads/cath/model.des; do
  [ -f "$top/$f" ] || fail "the zip has no $f"
done
grep -q $'\r$' "$top/README.txt" || fail "README.txt does not have Windows line ends"
[ "$(find "$top/data/models" -name model.des | wc -l)" -eq "$(find "$here/../data/models" -name model.des | wc -l)" ] ||
  fail "the zip's catalogue is incomplete"
got=$(dataline "$top/kerbwright-cli.exe")
[ "$(unix "$got")" = "$top/data/" ] || fail "portable: the data folder is $got"

# The zip's window, on a copy of a stock-shaped game, through its own controls and
# message boxes: the first start extracts the catalogue, a switch of cop to army,
# then, started again, the restore of cop. The game's files are then the bytes the
# Linux build writes for the same steps (its command line and window share them).
keys() { run "$build/bin/kerb-send-keys.exe" "$@" >/dev/null; }
run "$build/bin/kerb-sample-game.exe" "$(winpath "$work/stock")" >/dev/null
cp -a "$work/stock" "$work/game"
wine reg add 'HKCU\Software\prjKRBG\prjKRBG\Settings' /v GTA3Path /t REG_SZ /d "$(winpath "$work/game")\\" /f \
  >/dev/null 2>&1
window() { (cd "$top" && wine ./kerbwright.exe >/dev/null 2>&1 &); }
window
keys "Please confirm" enter window:Extracting gone:Extracting window:Kerbwright! idle text:Cop tab wait:1000 text:Soldier tab \
  tab space window:Restore enter window:Success enter window:Kerbwright! close gone:Kerbwright! ||
  fail "the zip's window did not extract and switch as expected"
[ -f "$top/data/models/army/army.dff" ] || [ -f "$top/data/models/army/army.DFF" ] ||
  fail "the zip's window extracted no catalogue"
cp -a "$work/game" "$work/switched"
window
# Once started, the window reads what the game loads before it takes keys.
keys "Kerbwright!" idle text:Cop tab wait:1000 text:Cop tab tab space window:Restore enter window:Success enter \
  window:Kerbwright! close gone:Kerbwright! || fail "the zip's window did not restore as expected"
wineserver -w
linux=${KERB_LINUX_BUILD:-$here/../build}/bin/kerbwright-cli
if [ -x "$linux" ]; then
  mkdir -p "$work/linux/install"
  cp -a "$work/stock" "$work/linux/game"
  cp -r "$here/../data" "$work/linux/install/data"
  cli=("$linux" --game "$work/linux/game" --install "$work/linux/install")
  "${cli[@]}" extract >/dev/null 2>&1
  "${cli[@]}" switch cop army >/dev/null
  diff -rq "$work/switched" "$work/linux/game" >&2 || fail "the switch wrote other bytes than on Linux"
  "${cli[@]}" restore cop >/dev/null
  diff -rq "$work/game" "$work/linux/game" >&2 || fail "the restore wrote other bytes than on Linux"
else
  echo "note: no Linux build at $linux; the window's bytes were not compared with Linux's"
  cmp -s "$work/stock/models/gta3.img" "$work/switched/models/gta3.img" && fail "the switch changed nothing"
fi
rm -rf "$top/data" && cp -r "$here/../data" "$top/data"

# Portable, in a folder that cannot be written: the catalogue goes to %APPDATA%\Kerbwright.
appdata=$(run cmd /c echo %APPDATA%)
[ -n "$appdata" ] || fail "Wine has no %APPDATA%"
rm -rf "$(unix "$appdata\\Kerbwright")"
mkdir "$work/readonly"
cp -a "$top" "$work/readonly/"
ro=$work/readonly/$name
# Wine runs as root here, whom permission bits do not stop: the folder is made
# immutable (or mounted read-only) instead.
if chattr -R +i "$ro" 2>/dev/null; then
  locked=$ro
elif mount --bind -o ro "$ro" "$ro" 2>/dev/null; then
  locked=$ro
else
  fail "cannot make a folder that Wine cannot write (neither chattr +i nor a read-only mount is allowed)"
fi
! touch "$ro/data/probe" 2>/dev/null || fail "the read-only folder can be written"
got=$(dataline "$ro/kerbwright-cli.exe")
[ "$got" = "$appdata\\Kerbwright\\data\\" ] || fail "read-only portable: the data folder is $got"
user=$(unix "$appdata\\Kerbwright")
[ -f "$user/data/models/army/model.des" ] || fail "the catalogue was not copied to $appdata\\Kerbwright"

# Installer: silent install, Start-menu entry, the installed program's self-check.
run "$installer" /S >/dev/null
wineserver -w
instdir=$(unix 'C:\Program Files\Kerbwright')
for f in kerbwright.exe kerbwright-cli.exe README.txt Uninstall.exe data/models/army/model.des; do
  [ -f "$instdir/$f" ] || fail "the installer put no $f into C:\\Program Files\\Kerbwright"
done
menu=$(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Kerbwright/Kerbwright.lnk' | head -n 1)
[ -n "$menu" ] || fail "the installer made no Start-menu entry"
got=$(dataline "$instdir/kerbwright-cli.exe")
[ "$(unix "$got")" = "$instdir/data/" ] || fail "installed: the data folder is $got"

# What the user made stays: the copy of the catalogue, own models, a catalogue
# extracted into the installation's data folder.
mkdir -p "$user/own models/mine"
echo "mine" >"$user/own models/mine/mine.dff"
echo "extracted" >"$instdir/data/models/army/army.dff"
run "$instdir/Uninstall.exe" /S >/dev/null
wineserver -w
for f in kerbwright.exe kerbwright-cli.exe README.txt data/preview.bmp data/models/army/model.des; do
  [ ! -e "$instdir/$f" ] || fail "the uninstaller left $f"
done
[ ! -e "$menu" ] || fail "the uninstaller left the Start-menu entry"
[ -f "$user/own models/mine/mine.dff" ] || fail "the uninstaller removed the user's own models"
[ -f "$user/data/models/army/model.des" ] || fail "the uninstaller removed the user's catalogue"
[ -f "$instdir/data/models/army/army.dff" ] || fail "the uninstaller removed an extracted model"
rm -rf "$instdir" "$user"
echo "ok"
