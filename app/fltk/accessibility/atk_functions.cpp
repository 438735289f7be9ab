#include "atk_functions.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace orvantis::atk {
namespace {

constexpr const char* kGlib = "libglib-2.0.so.0";
constexpr const char* kGobject = "libgobject-2.0.so.0";
constexpr const char* kGio = "libgio-2.0.so.0";
constexpr const char* kAtk = "libatk-1.0.so.0";
constexpr const char* kBridge = "libatk-bridge-2.0.so.0";
constexpr const char* kXkbcommon = "libxkbcommon.so.0";

// A library named by its soname, loaded once and never unloaded; null when absent.
// A system without it is an ordinary one: the launcher says nothing about it.
void* Open(const char* soname) { return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE); }

// A library that is there but lacks a function is unexpected: that is said, in one
// line, with what it costs (`without`), by default that screen readers will not see
// the window.
template <typename Function>
bool Resolve(void* library, const char* soname, const char* name, Function& function,
             const char* without = "no screen reader support") {
  void* symbol = library ? ::dlsym(library, name) : nullptr;
  if (!symbol) {
    if (library) {
      (void)std::fprintf(stderr, "OrvantisDemo: %s: %s has no %s\n", without, soname, name);
    }
    return false;
  }
  // A data pointer to a function pointer: dlsym's own contract, done without a cast
  // that ISO C++ leaves to the compiler.
  static_assert(sizeof(function) == sizeof(symbol));
  std::memcpy(&function, &symbol, sizeof(function));
  return true;
}

}  // namespace

std::unique_ptr<const Functions> LoadFunctions() {
  void* glib = Open(kGlib);
  void* gobject = glib ? Open(kGobject) : nullptr;
  void* gio = gobject ? Open(kGio) : nullptr;
  void* atkLibrary = gio ? Open(kAtk) : nullptr;
  void* bridge = atkLibrary ? Open(kBridge) : nullptr;
  if (!bridge) return nullptr;
  auto functions = std::make_unique<Functions>();
  bool resolved = true;
#define ORVANTIS_RESOLVE_IN(library, soname)                         \
  [&](const char* name, auto& function) {                            \
    resolved = resolved && Resolve(library, soname, name, function); \
  }
#define ORVANTIS_RESOLVE_GLIB(name) ORVANTIS_RESOLVE_IN(glib, kGlib)(#name, functions->name);
#define ORVANTIS_RESOLVE_GOBJECT(name) \
  ORVANTIS_RESOLVE_IN(gobject, kGobject)(#name, functions->name);
#define ORVANTIS_RESOLVE_GIO(name) ORVANTIS_RESOLVE_IN(gio, kGio)(#name, functions->name);
#define ORVANTIS_RESOLVE_ATK(name) ORVANTIS_RESOLVE_IN(atkLibrary, kAtk)(#name, functions->name);
#define ORVANTIS_RESOLVE_BRIDGE(name) ORVANTIS_RESOLVE_IN(bridge, kBridge)(#name, functions->name);
  ORVANTIS_GLIB_FUNCTIONS(ORVANTIS_RESOLVE_GLIB)
  ORVANTIS_GOBJECT_FUNCTIONS(ORVANTIS_RESOLVE_GOBJECT)
  ORVANTIS_GIO_FUNCTIONS(ORVANTIS_RESOLVE_GIO)
  ORVANTIS_ATK_FUNCTIONS(ORVANTIS_RESOLVE_ATK)
  ORVANTIS_BRIDGE_FUNCTIONS(ORVANTIS_RESOLVE_BRIDGE)
#undef ORVANTIS_RESOLVE_GLIB
#undef ORVANTIS_RESOLVE_GOBJECT
#undef ORVANTIS_RESOLVE_GIO
#undef ORVANTIS_RESOLVE_ATK
#undef ORVANTIS_RESOLVE_BRIDGE
#undef ORVANTIS_RESOLVE_IN
  if (!resolved) return nullptr;
  // Keys are still given to readers without it, by their keysyms' names.
  void* xkbcommon = Open(kXkbcommon);
#define ORVANTIS_RESOLVE_XKBCOMMON(name) \
  (void)Resolve(xkbcommon, kXkbcommon, #name, functions->name, "keys given to readers by name");
  ORVANTIS_XKBCOMMON_FUNCTIONS(ORVANTIS_RESOLVE_XKBCOMMON)
#undef ORVANTIS_RESOLVE_XKBCOMMON
  return functions;
}

}  // namespace orvantis::atk
