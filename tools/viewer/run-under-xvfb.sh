#!/bin/sh
# Runs a command on a private virtual X display of 1920 x 1080; exit code 77 (skipped)
# where no virtual display can be started.
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run not found: skipping the editor screenshot"
    exit 77
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
