#include "flutter/plugin_registrar.h"

#include <iostream>
#include <utility>

#include "binary_messenger_impl.h"
#include "flutter/engine_method_result.h"

namespace flutter {

PluginRegistrar::PluginRegistrar(FlutterDesktopPluginRegistrarRef core_registrar)
    : registrar_(core_registrar),
      messenger_(std::make_unique<BinaryMessengerImpl>(
          FlutterDesktopPluginRegistrarGetMessenger(core_registrar))) {}

PluginRegistrar::~PluginRegistrar() {
  ClearPlugins();
}

void PluginRegistrar::AddPlugin(std::unique_ptr<Plugin> plugin) {
  plugins_.insert(std::move(plugin));
}

void PluginRegistrar::ClearPlugins() {
  plugins_.clear();
}

PluginRegistrarManager* PluginRegistrarManager::GetInstance() {
  static PluginRegistrarManager instance;
  return &instance;
}

void PluginRegistrarManager::OnRegistrarDestroyed(
    FlutterDesktopPluginRegistrarRef registrar) {
  // Take the wrapper out of the table first: while it is being destroyed the
  // table no longer hands it out.
  auto wrapper = GetInstance()->registrars_.extract(registrar);
}

namespace internal {

ReplyManager::ReplyManager(BinaryReply reply_handler)
    : reply_handler_(std::move(reply_handler)) {}

ReplyManager::~ReplyManager() {
  if (reply_handler_) {
    std::cerr << "Warning: a method call was not answered; answering it as "
                 "not implemented."
              << std::endl;
    SendResponseData(nullptr);
  }
}

void ReplyManager::SendResponseData(const std::vector<uint8_t>* data) {
  if (!reply_handler_) {
    std::cerr << "Error: a method call can be answered only once; ignoring "
                 "the second answer."
              << std::endl;
    return;
  }
  // Clear first: the reply handler runs at most once even if it throws.
  const BinaryReply reply = std::move(reply_handler_);
  reply_handler_ = nullptr;
  if (data == nullptr) {
    reply(nullptr, 0);
  } else {
    reply(data->data(), data->size());
  }
}

}  // namespace internal

}  // namespace flutter
