#include "hostgate_plugin.h"

#include <flutter/method_channel.h>
#include <flutter/standard_method_codec.h>

#include <string>
#include <utility>
#include <variant>

#include "start_proxy_arguments.h"
#include "system_proxy_configurator.h"

namespace proxy {

namespace {

constexpr char kChannelName[] = "proxy";
constexpr char kStartProxy[] = "StartProxy";
constexpr char kStopProxy[] = "StopProxy";
constexpr char kBadArguments[] = "bad-arguments";

}  // namespace

void Hostgate::RegisterWithRegistrar(flutter::PluginRegistrarWindows* registrar) {
  // The channel object only installs the handler; the handler stays with the
  // messenger after the channel goes out of scope.
  const flutter::MethodChannel<flutter::EncodableValue> channel(
      registrar->messenger(), kChannelName,
      &flutter::StandardMethodCodec::GetInstance());

  auto plugin = std::make_unique<Hostgate>();
  // Not owning: the registrar owns the plugin and drops the handler with it.
  Hostgate* const plugin_pointer = plugin.get();
  channel.SetMethodCallHandler(
      [plugin_pointer](const auto& call, auto result) {
        plugin_pointer->HandleMethodCall(call, std::move(result));
      });

  registrar->AddPlugin(std::move(plugin));
}

void Hostgate::HandleMethodCall(
    const flutter::MethodCall<flutter::EncodableValue>& method_call,
    std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result) {
  const std::string& method = method_call.method_name();

  if (method == kStopProxy) {
    DisableSystemProxy();
    result->Success(flutter::EncodableValue(true));
    return;
  }

  if (method == kStartProxy) {
    // Everything is read before the first system call, so a call with broken
    // arguments changes nothing.
    auto arguments = ReadStartProxyArguments(method_call.arguments());
    if (const auto* problem = std::get_if<std::string>(&arguments)) {
      result->Error(kBadArguments, *problem);
      return;
    }
    const auto& start = std::get<StartProxyArguments>(arguments);
    EnableSystemProxy(start.port, start.bypass_entries);
    result->Success(flutter::EncodableValue(true));
    return;
  }

  result->NotImplemented();
}

}  // namespace proxy
