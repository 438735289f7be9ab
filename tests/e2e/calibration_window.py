"""A GTK 3 stand-in for the start window, to calibrate the screen reader tests with a
toolkit whose accessibility is known to work: the title "Orvantis Demo", Start where
the launcher has it, and the warning shown for a while after a click.

    calibration_window.py ROLE SHOWN_MS

ROLE is the warning's accessible role: "notification" or "label". Run it with
the Python that has PyGObject and GTK 3's typelib (Debian's python3-gi,
gir1.2-gtk-3.0).
"""

import sys

import gi

gi.require_version("Atk", "1.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Atk, GLib, Gtk  # noqa: E402

ROLES = {"notification": Atk.Role.NOTIFICATION, "label": Atk.Role.LABEL}


def main():
    role, shown_ms = ROLES[sys.argv[1]], int(sys.argv[2])
    window = Gtk.Window(title="Orvantis Demo")
    window.set_default_size(400, 383)
    window.connect("destroy", Gtk.main_quit)
    layout = Gtk.Fixed()
    window.add(layout)
    start = Gtk.Button(label="Start")
    start.set_size_request(73, 45)
    layout.put(start, 236, 228)
    warning = Gtk.Label(label="Do not close me !")
    warning.get_accessible().set_role(role)
    layout.put(warning, 232, 28)

    def clicked(_button):
        warning.show()
        start.set_sensitive(False)

        def run_ended():
            warning.hide()
            start.set_sensitive(True)
            print("ended", flush=True)  # for the test, which waits for the run's end
            return GLib.SOURCE_REMOVE
        GLib.timeout_add(shown_ms, run_ended)

    start.connect("clicked", clicked)
    window.show_all()
    warning.hide()
    start.grab_focus()
    Gtk.main()


if __name__ == "__main__":
    main()
