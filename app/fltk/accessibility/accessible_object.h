#pragma once

// The common class of the window's accessible objects (children, index in the
// parent, state set, and AtkComponent's box), and the GObject type of each kind.
// Each kind adds its own interfaces in its own file.

#include <FL/Fl_Widget.H>
#include <atk/atk.h>

#include <initializer_list>
#include <utility>

namespace orvantis::atk {

// A subclass of AtkObject with the common class and `interfaces` (each with the
// function that fills it in), or 0, said on standard error, when GObject refuses
// it. Each kind registers its type once a program run, on first use, through a
// function-local static: C++ makes that once and thread-safe, as g_once is.
GType RegisterAccessibleType(
    const char* name, std::initializer_list<std::pair<GType, GInterfaceInitFunc>> interfaces);

// AtkComponent: the widget's box, in screen or window coordinates, and its focus.
void InitComponent(gpointer iface, gpointer);

// The kinds, each 0 when its type was refused: the application (application_accessible.cpp), a
// frame or a message box (frame_accessible.cpp), a push button (button_accessible.cpp), a text that
// is read, the warning or the message (text_accessible.cpp).
GType ApplicationAccessibleType();
GType FrameAccessibleType();
GType ButtonAccessibleType();
GType TextAccessibleType();

// A button that goes takes the click a reader asked for, not yet handled, with it.
void CancelPendingClick(Fl_Widget& button);

}  // namespace orvantis::atk
