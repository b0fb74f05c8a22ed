#ifndef HOSTGATE_HOSTGATE_PLUGIN_H_
#define HOSTGATE_HOSTGATE_PLUGIN_H_

#include <flutter/encodable_value.h>
#include <flutter/method_call.h>
#include <flutter/method_result.h>
#include <flutter/plugin_registrar_windows.h>

#include <memory>

namespace proxy {

// The plugin behind the method channel "proxy": "StartProxy" points the
// system proxy of every connection at 127.0.0.1, "StopProxy" switches it back
// to direct access. It keeps no state; the registrar owns it, and destroying
// it leaves the system proxy as the last call set it.
class Hostgate : public flutter::Plugin {
 public:
  // Installs the channel handler and hands a new plugin to the registrar.
  static void RegisterWithRegistrar(flutter::PluginRegistrarWindows* registrar);

  Hostgate() = default;
  ~Hostgate() override = default;

  Hostgate(const Hostgate&) = delete;
  Hostgate& operator=(const Hostgate&) = delete;

  // Answers one call: true once the settings were written, a "bad-arguments"
  // error for a "StartProxy" whose arguments break the rules (nothing is
  // written then), not implemented for every other method name.
  void HandleMethodCall(
      const flutter::MethodCall<flutter::EncodableValue>& method_call,
      std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result);
};

}  // namespace proxy

#endif  // HOSTGATE_HOSTGATE_PLUGIN_H_
