#include "accessible_util.h"

#include <FL/Enumerations.H>

#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accessible_node.h"
#include "atk_callback.h"

namespace orvantis::atk {
namespace {

AtkObject* root = nullptr;

struct Hook {
  guint signal;
  gulong hook;
};
std::map<guint, Hook> hooks;
guint lastHookId = 0;

// "Toolkit:Type:signal" (as "Gtk:AtkObject:state-change" or "Atk:AtkWindow:activate"):
// an emission hook on that signal of that type. The bridge first tries the old
// "window:create"; refusing it makes the bridge use AtkWindow's signals.
guint AddGlobalEventListener(GSignalEmissionHook listener, const gchar* eventType) {
  const std::string_view event(eventType ? eventType : "");
  const size_t first = event.find(':');
  const size_t second = first == std::string_view::npos ? first : event.find(':', first + 1);
  if (second == std::string_view::npos) return 0;
  const std::string typeName(event.substr(first + 1, second - first - 1));
  const std::string signalName(event.substr(second + 1));
  const GType type = loaded->g_type_from_name(typeName.c_str());
  if (!type) return 0;
  const guint signal = loaded->g_signal_lookup(signalName.c_str(), type);
  if (!signal) return 0;
  const gulong hook = loaded->g_signal_add_emission_hook(signal, 0, listener, nullptr, nullptr);
  hooks[++lastHookId] = Hook{signal, hook};
  return lastHookId;
}

void RemoveGlobalEventListener(guint id) {
  const auto found = hooks.find(id);
  if (found == hooks.end()) return;
  loaded->g_signal_remove_emission_hook(found->second.signal, found->second.hook);
  hooks.erase(found);
}

// The key listeners, in the order they came, by the id AtkUtil gave them.
std::map<guint, std::pair<AtkKeySnoopFunc, gpointer>> keyListeners;
guint lastKeyListenerId = 0;

void (*bridgeListening)(void*) = nullptr;
void* bridgeListeningData = nullptr;

// The bridge adds its key listener last, once a reader listens.
guint AddKeyEventListener(AtkKeySnoopFunc listener, gpointer data) {
  if (!listener) return 0;
  try {
    keyListeners[++lastKeyListenerId] = {listener, data};
  } catch (const std::exception&) {
    return 0;
  }
  if (bridgeListening) bridgeListening(bridgeListeningData);
  return lastKeyListenerId;
}

void RemoveKeyEventListener(guint id) { keyListeners.erase(id); }

AtkObject* GetRoot() { return root; }
const gchar* GetToolkitName() { return "FLTK"; }
#define ORVANTIS_TEXT(x) #x
#define ORVANTIS_VERSION_TEXT(major, minor, patch) \
  ORVANTIS_TEXT(major) "." ORVANTIS_TEXT(minor) "." ORVANTIS_TEXT(patch)
const gchar* GetToolkitVersion() {
  return ORVANTIS_VERSION_TEXT(FL_MAJOR_VERSION, FL_MINOR_VERSION, FL_PATCH_VERSION);
}

}  // namespace

bool OverrideUtil(AtkObject* applicationObject) {
  auto* util = static_cast<AtkUtilClass*>(loaded->g_type_class_ref(loaded->atk_util_get_type()));
  if (!util) {
    (void)std::fprintf(stderr, "OrvantisDemo: no screen reader support: ATK has no AtkUtil\n");
    return false;
  }
  // Held for the program's life: the bridge may ask for the root after the tree
  // has gone, and gets it defunct.
  root = static_cast<AtkObject*>((loaded->g_object_ref)(applicationObject));
  util->add_global_event_listener = Guarded<AddGlobalEventListener>;
  util->remove_global_event_listener = Guarded<RemoveGlobalEventListener>;
  util->add_key_event_listener = Guarded<AddKeyEventListener>;
  util->remove_key_event_listener = Guarded<RemoveKeyEventListener>;
  util->get_root = Guarded<GetRoot>;
  util->get_toolkit_name = Guarded<GetToolkitName>;
  util->get_toolkit_version = Guarded<GetToolkitVersion>;
  return true;
}

void OnBridgeListening(void (*callback)(void*), void* data) {
  bridgeListening = callback;
  bridgeListeningData = data;
}

// Every listener hears every key, as GTK does: the bridge's asks the readers, and
// a listener may remove itself meanwhile, so the list is copied first.
bool KeyListenersConsume(AtkKeyEventStruct& event) {
  std::vector<std::pair<AtkKeySnoopFunc, gpointer>> listeners;
  listeners.reserve(keyListeners.size());
  for (const auto& [id, listener] : keyListeners) listeners.push_back(listener);
  bool consumed = false;
  for (const auto& [listener, data] : listeners) consumed = listener(&event, data) || consumed;
  return consumed;
}

}  // namespace orvantis::atk
