#!/usr/bin/env bash
# The installer under Wine, in a prefix of its own made afresh: install per
# user, the verb on a folder, an upgrade in place, a refused downgrade, the
# uninstall (which keeps the user's settings and cache), and per machine.
# Usage: package_test.sh DRAFTHOLD_EXE VERSION PACKAGE_PROBE_EXE WORK_DIR
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
exe=$1 version=$2 probe=$3 work=$4

failures=0
check() {  # check WHAT COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
winpath() { echo "Z:${1//\//\\}"; }

rm -rf "$work"
mkdir -p "$work"
. "$top/scripts/wine-env"
drafthold_wine_env "$work"
# Wine's helper processes would hold CTest's output open: they write to a log.
log=$work/wine.log
drafthold_wine_prefix >>"$log" 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

# A newer version: the same program with a few bytes after its end (which
# Windows does not read), so that the test can tell which one is installed.
IFS=. read -r major minor patch <<<"$version"
newer=$major.$minor.$((patch + 1))
cp "$exe" "$work/newer.exe"
printf 'upgrade %s\n' "$newer" >>"$work/newer.exe"
"$top/packaging/make-packages" "$exe" "$version" "$work/old" >/dev/null || exit 1
"$top/packaging/make-packages" "$work/newer.exe" "$newer" "$work/new" >/dev/null || exit 1
old_msi=$(winpath "$work/old/Drafthold-$version-x64.msi")
new_msi=$(winpath "$work/new/Drafthold-$newer-x64.msi")
upgrade_code=$(sed -n 's/.*UpgradeCode="\([^"]*\)".*/{\1}/p' "$top/packaging/drafthold.wxs")

products() { wine "$(winpath "$probe")" products "$upgrade_code" 2>>"$log" | tr -d '\r'; }
verb() { wine reg query "$1" /ve 2>>"$log" | tr -d '\r' | sed -n 's/.*REG_SZ *//p'; }
user=$(ls "$WINEPREFIX/drive_c/users" | grep -v -x -e Public -e Default | head -n1)
profile=$WINEPREFIX/drive_c/users/$user
installed=$profile/AppData/Local/Programs/Drafthold
shortcut=$profile/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Drafthold.lnk

# Per user, the package asks for no administrator (Word Count bit 8).
words=$(wine "$(winpath "$probe")" wordcount "$old_msi" 2>>"$log" | tr -d '\r')
check "the package needs no administrator" test $((${words:-0} & 8)) -eq 8

# Installed per user, silently.
started=$(date +%s%N)
wine msiexec /i "$old_msi" /qn >>"$log" 2>&1
status=$?
echo "install took $((($(date +%s%N) - started) / 1000000)) ms"
check "msiexec /i ends with 0" test "$status" -eq 0
check "the program is in the user's Programs folder" cmp -s "$installed/drafthold.exe" "$exe"
check "the Start menu has the shortcut" test -f "$shortcut"
check "folders have the verb" test "$(verb 'HKCR\Directory\shell\Drafthold')" = "Open in Drafthold"
check "drives have the verb" test "$(verb 'HKCR\Drive\shell\Drafthold')" = "Open in Drafthold"
# Once, under a loaded machine, the drives' verb read back as something else
# right after the install: what the registry held then goes to the log.
if [ "$(verb 'HKCR\Drive\shell\Drafthold')" != "Open in Drafthold" ]; then
  echo "  read back: '$(verb 'HKCR\Drive\shell\Drafthold')'; the keys are in $log"
  wine reg query 'HKCR\Drive\shell' /s >>"$log" 2>&1
  wine reg query 'HKCU\Software\Classes\Drive\shell' /s >>"$log" 2>&1
fi
check "one product of this version" test "$(products | awk '{print $2}')" = "$version"

# The verb's command line on a folder: the window shows that folder.
command=$(verb 'HKCR\Directory\shell\Drafthold\command')
mkdir -p "$profile/Verb Folder 25"
folder="C:\\users\\$user\\Verb Folder 25"
check "the verb's command names the program" test -n "$command"
shows() { wine "$(winpath "$probe")" shows "$1" "$2" >>"$log" 2>&1; }
check "the verb opens the folder in view 1" shows "${command//"%1"/$folder}" "Verb Folder 25"
check "the window remembered it in the user's settings" \
  sh -c "wine reg query 'HKCU\\Software\\Drafthold\\View1' 2>>'$log' | grep -q 'Verb Folder 25'"

# A newer version upgrades in place; an older one is refused with a message.
wine msiexec /i "$new_msi" /qn >>"$log" 2>&1
check "the upgrade ends with 0" test $? -eq 0
check "one product, the newer one" test "$(products | awk '{print $2}')" = "$newer"
check "the newer program is installed" sh -c "tail -c 20 '$installed/drafthold.exe' | grep -q 'upgrade $newer'"
wine msiexec /i "$old_msi" /qn >>"$log" 2>&1
check "the older version is refused" test $? -ne 0
# Wine's msiexec logs no launch condition's message with /qn, and showing it
# would wait for a click: the package is asked for the message instead.
check "with a message that says why" sh -c "wine '$(winpath "$probe")' query '$old_msi' \
  'SELECT Description FROM LaunchCondition' 2>>'$log' | grep -q 'A newer version of Drafthold is already installed'"
check "the newer one stays" test "$(products | awk '{print $2}')" = "$newer"

# Uninstalled: nothing of it stays but the user's settings and cache.
wine msiexec /x "$new_msi" /qn >>"$log" 2>&1
check "msiexec /x ends with 0" test $? -eq 0
check "no program folder" test ! -e "$installed"
check "no shortcut" test ! -e "$shortcut"
check "no verb on folders" test -z "$(verb 'HKCR\Directory\shell\Drafthold')"
check "no verb on drives" test -z "$(verb 'HKCR\Drive\shell\Drafthold')"
check "no product" test -z "$(products)"
check "the user's settings stay" sh -c "wine reg query 'HKCU\\Software\\Drafthold\\View1' 2>>'$log' | grep -q 'Verb Folder 25'"
check "the thumbnail cache stays" test -d "$profile/AppData/Local/Drafthold"

# For the whole machine: Program Files.
wine msiexec /i "$old_msi" /qn ALLUSERS=1 >>"$log" 2>&1
check "ALLUSERS=1 installs into Program Files" test -f "$WINEPREFIX/drive_c/Program Files/Drafthold/drafthold.exe"
wine msiexec /x "$old_msi" /qn ALLUSERS=1 >>"$log" 2>&1
check "and uninstalls from there" test ! -e "$WINEPREFIX/drive_c/Program Files/Drafthold"

if [ "$failures" -ne 0 ]; then
  echo "--- Wine's output ---"
  tail -n 50 "$log"
  exit 1
fi
