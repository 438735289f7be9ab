#pragma once

// The functions of GLib, GObject, GIO, ATK and the AT-SPI bridge that the program uses,
// resolved at run time, and libxkbcommon's keysym conversion. The program does not
// link these libraries: a system without them runs the launcher as it is, without
// screen reader support (without libxkbcommon, with keys given to readers by their
// names). Their headers give only the types; every call goes through this table,
// the calls that GObject's macros would make included.

#include <atk-bridge.h>
#include <atk/atk.h>
#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace orvantis::atk {

#define ORVANTIS_GLIB_FUNCTIONS(F) \
  F(g_main_context_default)        \
  F(g_main_context_acquire)        \
  F(g_main_context_prepare)        \
  F(g_main_context_query)          \
  F(g_main_context_check)          \
  F(g_main_context_dispatch)       \
  F(g_utf8_make_valid)             \
  F(g_utf8_to_ucs4_fast)           \
  F(g_ucs4_to_utf8)                \
  F(g_error_free)                  \
  F(g_unichar_isgraph)             \
  F(g_unichar_to_utf8)             \
  F(g_free)
#define ORVANTIS_GOBJECT_FUNCTIONS(F) \
  F(g_type_register_static)           \
  F(g_type_add_interface_static)      \
  F(g_type_class_ref)                 \
  F(g_type_from_name)                 \
  F(g_type_is_a)                      \
  F(g_object_new)                     \
  F(g_object_ref)                     \
  F(g_object_unref)                   \
  F(g_signal_lookup)                  \
  F(g_signal_add_emission_hook)       \
  F(g_signal_remove_emission_hook)    \
  F(g_signal_emit_by_name)
#define ORVANTIS_GIO_FUNCTIONS(F)           \
  F(g_cancellable_new)                      \
  F(g_cancellable_cancel)                   \
  F(g_bus_get_sync)                         \
  F(g_dbus_connection_new_for_address_sync) \
  F(g_dbus_connection_set_exit_on_close)
#define ORVANTIS_ATK_FUNCTIONS(F)   \
  F(atk_object_get_type)            \
  F(atk_component_get_type)         \
  F(atk_action_get_type)            \
  F(atk_text_get_type)              \
  F(atk_window_get_type)            \
  F(atk_util_get_type)              \
  F(atk_object_set_name)            \
  F(atk_object_set_role)            \
  F(atk_object_set_parent)          \
  F(atk_object_notify_state_change) \
  F(atk_state_set_new)              \
  F(atk_state_set_add_state)
#define ORVANTIS_BRIDGE_FUNCTIONS(F) F(atk_bridge_adaptor_init)
// The character a keysym types, for the text of a key given to readers; optional.
#define ORVANTIS_XKBCOMMON_FUNCTIONS(F) F(xkb_keysym_to_utf32)

struct Functions {
#define ORVANTIS_DECLARE_FUNCTION(name) decltype(&::name) name = nullptr;
  ORVANTIS_GLIB_FUNCTIONS(ORVANTIS_DECLARE_FUNCTION)
  ORVANTIS_GOBJECT_FUNCTIONS(ORVANTIS_DECLARE_FUNCTION)
  ORVANTIS_GIO_FUNCTIONS(ORVANTIS_DECLARE_FUNCTION)
  ORVANTIS_ATK_FUNCTIONS(ORVANTIS_DECLARE_FUNCTION)
  ORVANTIS_BRIDGE_FUNCTIONS(ORVANTIS_DECLARE_FUNCTION)
  ORVANTIS_XKBCOMMON_FUNCTIONS(ORVANTIS_DECLARE_FUNCTION)
#undef ORVANTIS_DECLARE_FUNCTION
};

// Loads the libraries and resolves every function, or gives nothing: silently when
// a library is missing (an ordinary system), with one line on standard error when
// a library lacks a function. libxkbcommon alone is optional: without it, or
// without its function, the table is given with `xkb_keysym_to_utf32` null. The libraries stay
// loaded for the program's life: GObject types cannot be unloaded.
std::unique_ptr<const Functions> LoadFunctions();

}  // namespace orvantis::atk
