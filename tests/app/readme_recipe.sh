#!/bin/bash
# Runs the README's lines for watching the window on a virtual display, as they stand there, on a
# display number of its own and with the built program: the build by F5 must arrive and the
# screenshot must be written, before a time limit that a hanging window manager would exceed.
# Usage: readme_recipe.sh README PROGRAM
set -u
readme=$1
program=$2
work=$(mktemp -d)
# The program remembers its window in the settings under HOME: the test's own.
export HOME=$work XDG_CONFIG_HOME=$work/.config
group=
# The recipe's display, window manager and program run on in the background: they end with their
# process group.
trap '[ -n "$group" ] && kill -- -"$group" 2>/dev/null; rm -rf "$work"' EXIT

# The indented lines from the virtual display's to the screenshot's.
sed -n '/^    Xvfb :7 /,/^    import /p' "$readme" | sed 's/^    //' >"$work/lines"
if ! grep -q '^Xvfb' "$work/lines" || ! grep -q '^import' "$work/lines"; then
    echo "the recipe was not found in $readme"
    exit 1
fi
display=7
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
sed -e "s|:7|:$display|g" -e "s|/tmp/|$work/|g" -e "s|build/src/app/kurvex|$program|" \
    "$work/lines" >"$work/recipe"
cat "$work/recipe"

# timeout runs it in a process group of its own; its last line, the screenshot, comes after F5.
timeout 60 bash -e "$work/recipe" &
group=$!
wait "$group"
status=$?
if [ "$status" = 124 ]; then
    echo "the recipe hung"
    exit 1
elif [ "$status" != 0 ]; then
    echo "the recipe failed"
    exit 1
fi
export DISPLAY=:$display
# xdotool's name patterns match ASCII only: the captions are read and compared here.
built() {
    xdotool search --name Kurvex getwindowname %@ 2>/dev/null | grep -q 'Построение графика завершено'
}
for _ in $(seq 100); do
    built && break
    sleep 0.1
done
if ! built; then
    echo "F5 did not build the graph"
    exit 1
fi
if [ ! -s "$work/kurvex.png" ]; then
    echo "no screenshot was written"
    exit 1
fi
echo "the recipe ran"
