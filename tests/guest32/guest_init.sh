#!/bin/sh
# The guest's first and only process: mounts what Wine and X need, runs the test
# script from the second disk and powers the machine off. Results go to the second
# serial port, everything else to the console.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH HOME=/root LANG=C.UTF-8
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev 2>/dev/null
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
hostname guest32
echo "guest32: up after $(cut -d' ' -f1 /proc/uptime) s"
mkdir -p /payload
if mount -o ro /dev/vdb /payload && [ -x /payload/guest_test.sh ]; then
  /payload/guest_test.sh /dev/ttyS1
else
  echo "result boot failed: no test disk" >/dev/ttyS1
fi
sync
echo "guest32: powering off after $(cut -d' ' -f1 /proc/uptime) s"
echo o >/proc/sysrq-trigger
sleep 30
