#!/bin/sh
# The guest's first and only process: mounts what Wine and X need, runs the
# script on the second disk and powers the machine off. Results go to the second
# serial port, everything else to the console.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH HOME=/root LANG=C.UTF-8
# The initrd has moved /proc, /sys and /dev here already; mount what is missing.
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sysfs /sys
mountpoint -q /dev || mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
mount -t tmpfs -o mode=1777 tmpfs /tmp
mount -t tmpfs tmpfs /run
mkdir -m 1777 /tmp/.X11-unix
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
