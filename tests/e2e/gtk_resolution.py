"""What GTK 3 takes from the desktop it starts on: prints one line of JSON with its
screen's resolution for text (-1: its default, 96) and its scale for widgets.

    gtk_resolution.py

Run it with the Python that has PyGObject and GTK 3's typelib (Debian's python3-gi,
gir1.2-gtk-3.0), on the display, resources, XSETTINGS manager and environment to
read.
"""

import json

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    # The settings as a GTK program has them once it has started: the manager's and
    # the resources', with the environment's factors, applied to its screen.
    Gtk.Settings.get_default()
    display = Gdk.Display.get_default()
    print(json.dumps({"resolution": Gdk.Screen.get_default().get_resolution(),
                      "scale": display.get_monitor(0).get_scale_factor()}))


if __name__ == "__main__":
    main()
