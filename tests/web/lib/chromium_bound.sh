#!/bin/sh
# The browser bound to the program that starts it: when that program ends, however it ends (a
# test killed at its time limit, a driver that crashed), the browser is killed too instead of
# staying behind. puppeteer starts it in a process group of its own, which no group kill reaches.
exec setpriv --pdeathsig KILL "$RIVERLINK_CHROMIUM" "$@"
