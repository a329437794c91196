#!/usr/bin/env bash
# Walks through the updater as a new user would, in the app's window under Xvfb, with screenshots:
# CHECK FOR UPDATES offers 1.9.2 with its notes; LATER keeps the next quiet check silent; DOWNLOAD shows
# progress, then the alert, and the package lands in Downloads. Usage: walk.sh BUILD_DIR SHOT_DIR
# (CTest runs it as updater_walk; it fails when a step does not happen).
set -euo pipefail
build="$(cd "$1" && pwd)"
shots="$(mkdir -p "$2" && cd "$2" && pwd)"
exec xvfb-run -a -s "-screen 0 1600x1000x24" "$BASH" -c '
set -euo pipefail
build="$1"; shots="$2"
work="$(mktemp -d)"
export HOME="$work/home"; mkdir -p "$HOME"
out="$work/out"; commands="$work/commands"; : > "$commands"
"$build/tests/updater/updater_walk" "$commands" > "$out" &
walk=$!
until_line () { for _ in $(seq 600); do grep -q "$1" "$out" && return 0; sleep 0.1; done; echo "no \"$1\"" >&2; cat "$out" >&2; return 1; }
click () { xdotool mousemove "$1" "$2" click 1; }
shot () { sleep 0.5; import -window root "$shots/$1.png"; }

until_line "^updates"
read -r _ ux uy < <(grep "^updates" "$out")
# The quiet check of the app window at launch offers 1.9.2.
until_line "^card"
shot 1-launch-offers-1.9.2
read -r _ _ lx ly _ dx dy < <(grep "^card" "$out" | tail -1)
click "$lx" "$ly"
until_line "^no card"
# LATER stored 1.9.2: a quiet check now stays silent.
echo quiet > "$commands"
until_line "^quiet check done"
[ "$(grep -c "^card" "$out")" -eq 1 ]
shot 2-after-later-a-quiet-check-is-silent
# CHECK FOR UPDATES asks loudly and offers it again.
click "$ux" "$uy"
for _ in $(seq 100); do [ "$(grep -c "^card" "$out")" -ge 2 ] && break; sleep 0.1; done
shot 3-check-for-updates-offers-1.9.2
read -r _ _ lx ly _ dx dy < <(grep "^card" "$out" | tail -1)
click "$dx" "$dy"
until_line "^progress$"
shot 4-progress
echo release > "$commands"
# The alert that the package is in Downloads; on a desktop that cannot show the folder (no xdg-open) a
# second one, in the same instant, says where the package is.
until_line "^alerts [1-9]"
shot 5-alert
ls -la "$HOME/Downloads" > "$shots/downloads.txt"
cat "$HOME/.config/Halvane Multimedia/quorbel.settings" > "$shots/settings.txt"
cp "$out" "$shots/events.txt"
echo quit > "$commands"
wait "$walk" || true
test -f "$HOME/Downloads/QUORBEL-1.9.2.tar.gz"
test ! -e "$HOME/Downloads/QUORBEL-1.9.2.tar.gz.part"
grep -q "name=\"skippedUpdate\" val=\"1.9.2\"" "$HOME/.config/Halvane Multimedia/quorbel.settings"
rm -rf "$work"
' walk "$build" "$shots"
