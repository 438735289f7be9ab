#!/bin/sh
# Runs inside the guest once, while build_image.sh makes it: the 32-bit Wine
# prefix of the test user, kept in the image so that every test run starts with it.
results="$1"
if setpriv --reuid=tester --regid=tester --init-groups env HOME=/home/tester WINEARCH=win32 \
  WINEPREFIX=/home/tester/.wine32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  sh -c 'wine wineboot -i && wineserver -w' && [ -f /home/tester/.wine32/system.reg ]; then
  echo "done" >"$results"
fi
