#!/usr/bin/env bash
# Makes the screenshots in docs/images: the console on the simulated board
# under Xvfb, driven by xdotool, captured by ImageMagick's import.
# Run through ./dev screenshots (which builds first and provides Xvfb).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/docs/images
mkdir -p "$out"
cd "$top/build"

# Settings of their own, so the windows and the song dialog start where a
# first-time user's do, whatever this machine's user has done.
settings=$(mktemp -d)
XDG_CONFIG_HOME=$settings ./fretlox --simulate --monitor &
pid=$!
# The console ends on SIGTERM as on Exit, writing its settings: wait for it.
trap 'kill $pid 2>/dev/null && wait $pid 2>/dev/null; rm -rf "$settings"' EXIT
sleep 2
xdotool windowmove "$(xdotool search --name '^Fretlox traffic$' | tail -1)" 0 0

win() { xdotool search --onlyvisible --name "^$1\$" | tail -1; }
main=$(win Fretlox)
eval "$(xdotool getwindowgeometry --shell "$main")"
# Places are twips; 15 twips to a pixel at 96 DPI.
# The console comes to the front first: the traffic monitor stands over its top.
click() {
    xdotool windowraise "$main"; sleep 0.1
    xdotool mousemove --sync $((X + $1 / 15)) $((Y + $2 / 15))
    sleep 0.2; xdotool mousedown 1; sleep 0.05; xdotool mouseup 1
    sleep "${3:-0.6}"
}
shot() { xdotool windowraise "$(win "$1")"; sleep 0.3; import -window "$(win "$1")" "$out/$2.png"; }
dismiss() { xdotool key Return; sleep 0.5; }

click 290 6645           # Enable Motors
click 5000 6635 2.5      # Initialize, then wait for the robot
shot Fretlox homing-complete
dismiss
click 3000 6110 1.5      # Load Song: the dialog opens on the example songs
xdotool type --delay 20 "twinkle-twinkle.song"; xdotool key Return; sleep 0.8
click 5000 6110 5        # Play Song
shot Fretlox automatic
shot "Fretlox robot" robot
shot "Fretlox traffic" traffic
# The tab of the song under way, opened from the console with Ctrl+B.
xdotool windowfocus --sync "$main"; xdotool key ctrl+b; sleep 1.5
xdotool windowfocus --sync "$(win "Fretlox tab")"; xdotool key ctrl+Down ctrl+Down; sleep 1.5
shot "Fretlox tab" tab
xdotool windowunmap "$(win "Fretlox tab")"   # out of the later shots' way
click 7000 6110          # Stop Song
sleep 1.5
click 8480 6480          # Manual Mode
click 5000 6635 4        # Initialize: from where the song left the carriage, homing takes longer
dismiss
click $((120 + 3030 + 280)) $((120 + 2190 + 150)) 3     # fret 5, string 4
shot Fretlox manual
click 8480 6855          # Motor Testing Mode
click $((120 + 4065 + 500)) $((120 + 540 + 180)) 1.5     # ON, motor 2
shot Fretlox motor-testing
# The monitor's send line: a frame typed by hand goes out, the next one is
# refused, and the words say why beside the field.
monitor=$(win "Fretlox traffic")
xdotool windowsize "$monitor" 962 420; sleep 0.5   # as wide as it stands below the console at 1024 x 768
geometry=$(xdotool getwindowgeometry --shell "$monitor")
mx=$(sed -n 's/^X=//p' <<<"$geometry"); my=$(sed -n 's/^Y=//p' <<<"$geometry"); mh=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
xdotool windowraise "$monitor"; sleep 0.2
xdotool mousemove --sync $((mx + 260)) $((my + mh - 22)); sleep 0.2; xdotool click 1; sleep 0.2
xdotool type --delay 20 "31 6 5 2 46 4 1 0"; xdotool key Return; sleep 1.5
xdotool key ctrl+a; xdotool type --delay 20 "31 6 5 2 46 4 1 7"; xdotool key Return; sleep 0.5
shot "Fretlox traffic" traffic-send

# The song queue: three example songs and a file that will not load, played
# in a row with the robot homed between them.
click 8480 6105          # Automatic Mode
click 5000 6635 4        # Initialize
dismiss
click 7000 6635 1        # Songs...
# Without a window manager a window takes no focus, nor gets it back when a
# dialog closes: a click in the list's empty part gives it before each key.
songs=$(win "Fretlox songs")
eval "$(xdotool getwindowgeometry --shell "$songs" | sed 's/^/S/')"
songsKey() {
    xdotool mousemove --sync $((SX + 300)) $((SY + 250)); sleep 0.2; xdotool click 1; sleep 0.3
    xdotool key "$1"; sleep "${2:-1}"
}
printf 'Title: Broken\r\n\r\n\r\n3\t2\t99999\ttoo long;\r\n' >"$settings/broken.song"
songsKey alt+a
xdotool type --delay 20 '"frere-jacques.song" "ode-to-joy.song" "twinkle-twinkle.song"'; xdotool key Return; sleep 1
songsKey alt+a
xdotool type --delay 20 "$settings/broken.song"; xdotool key Return; sleep 1
songsKey alt+h 0.3
songsKey alt+q 4
shot "Fretlox songs" song-queue

# A port that will not open: the console works all the same, and the message
# area and the connection line say why and what to do.
kill $pid; wait $pid 2>/dev/null || true
rm -rf "$settings"; settings=$(mktemp -d)
XDG_CONFIG_HOME=$settings ./fretlox --port /dev/ttyUSB7 --mute &
pid=$!
sleep 2
shot Fretlox connection
echo "screenshots in $out"
