#!/usr/bin/env bash
# Runs the application end to end in a simulated Mac of SCENARIO in APPEARANCE, with a display
# (simmac/enter --x11), saving the screenshots in SCREENSHOTS/SCENARIO/; COURSE picks a course of
# the driver other than the scenario's screens.
#   run_app_end_to_end.sh ENTER DRIVER PROGRAM SCREENSHOTS SCENARIO APPEARANCE [COURSE]
set -euo pipefail
enter=$1 driver=$2 program=$3 screenshots=$4 scenario=$5 appearance=$6
course=("${@:7}")
folder=$screenshots/$scenario
mkdir -p "$folder"
# The Mac's user (uid 501, group staff) writes the screenshots: into a folder of its own, where an
# earlier run's screenshots of this look (handed to another user by scripts/run) are replaced.
if ((EUID == 0)); then
    rm -f "$folder"/*-"$appearance".png
    chown 501:20 "$folder"
fi
exec "$enter" --scenario "$scenario" --appearance "$appearance" --x11 --writable "$folder" \
    -- "$driver" "$program" "$scenario" "$appearance" "$folder" "${course[@]}"
