#!/bin/sh
# Runs a command on a virtual X display of its own (1920 x 1080): tests that press, drag or
# read the screen never meet another test's pointer or windows. Where xvfb-run is missing the
# command runs without a display, and what needs one reports itself skipped.
if command -v xvfb-run >/dev/null 2>&1; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
fi
exec env -u DISPLAY "$@"
