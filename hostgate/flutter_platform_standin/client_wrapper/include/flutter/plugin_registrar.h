#ifndef FLUTTER_PLATFORM_STANDIN_PLUGIN_REGISTRAR_H_
#define FLUTTER_PLATFORM_STANDIN_PLUGIN_REGISTRAR_H_

#include <flutter_plugin_registrar.h>

#include <map>
#include <memory>
#include <set>

#include "binary_messenger.h"

namespace flutter {

// Base of every plugin object; the registrar owns plugins through it.
class Plugin {
 public:
  virtual ~Plugin() = default;
};

// The wrapper around one embedding registrar handle: it owns the messenger
// wrapper and the plugins added to it.
class PluginRegistrar {
 public:
  explicit PluginRegistrar(FlutterDesktopPluginRegistrarRef core_registrar);
  // Destroys the plugins first, while the messenger still works, then the
  // messenger, which removes every channel handler set through it.
  virtual ~PluginRegistrar();

  PluginRegistrar(const PluginRegistrar&) = delete;
  PluginRegistrar& operator=(const PluginRegistrar&) = delete;

  BinaryMessenger* messenger() { return messenger_.get(); }

  // Takes ownership of a plugin; it lives as long as the registrar.
  void AddPlugin(std::unique_ptr<Plugin> plugin);

 protected:
  FlutterDesktopPluginRegistrarRef registrar() { return registrar_; }

  void ClearPlugins();

 private:
  FlutterDesktopPluginRegistrarRef registrar_;
  std::unique_ptr<BinaryMessenger> messenger_;
  std::set<std::unique_ptr<Plugin>> plugins_;
};

// The process-wide table of registrar wrappers, keyed by the embedding's
// handle: a wrapper is made on first request and destroyed when the embedding
// destroys the handle. Used on the embedding's platform thread only.
class PluginRegistrarManager {
 public:
  static PluginRegistrarManager* GetInstance();

  PluginRegistrarManager(const PluginRegistrarManager&) = delete;
  PluginRegistrarManager& operator=(const PluginRegistrarManager&) = delete;

  // The wrapper of type T for the handle (made now if there is none yet).
  // A handle keeps the type its wrapper was first made with.
  template <class T>
  T* GetRegistrar(FlutterDesktopPluginRegistrarRef registrar_ref) {
    auto found = registrars_.find(registrar_ref);
    if (found == registrars_.end()) {
      auto wrapper = std::make_unique<T>(registrar_ref);
      FlutterDesktopPluginRegistrarSetDestructionHandler(registrar_ref,
                                                         OnRegistrarDestroyed);
      found = registrars_.emplace(registrar_ref, std::move(wrapper)).first;
    }
    return static_cast<T*>(found->second.get());
  }

  // Destroys every wrapper (for tests).
  void Reset() { registrars_.clear(); }

 private:
  PluginRegistrarManager() = default;

  static void OnRegistrarDestroyed(FlutterDesktopPluginRegistrarRef registrar);

  std::map<FlutterDesktopPluginRegistrarRef, std::unique_ptr<PluginRegistrar>>
      registrars_;
};

}  // namespace flutter

#endif  // FLUTTER_PLATFORM_STANDIN_PLUGIN_REGISTRAR_H_
