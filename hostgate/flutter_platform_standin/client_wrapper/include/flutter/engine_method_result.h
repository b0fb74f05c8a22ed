#ifndef FLUTTER_PLATFORM_STANDIN_ENGINE_METHOD_RESULT_H_
#define FLUTTER_PLATFORM_STANDIN_ENGINE_METHOD_RESULT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "binary_messenger.h"
#include "method_codec.h"
#include "method_result.h"

namespace flutter {

namespace internal {

// Owns the reply function of one message and makes sure it runs exactly once:
// a second answer is dropped with a warning, and a result that is discarded
// unanswered sends the empty reply so the caller is not left waiting.
class ReplyManager {
 public:
  explicit ReplyManager(BinaryReply reply_handler);
  ~ReplyManager();

  ReplyManager(const ReplyManager&) = delete;
  ReplyManager& operator=(const ReplyManager&) = delete;

  // Sends the encoded answer; null sends the empty reply.
  void SendResponseData(const std::vector<uint8_t>* data);

 private:
  BinaryReply reply_handler_;
};

}  // namespace internal

// The method result that a method channel hands to its handler: it encodes
// the answer with the channel's codec and sends it back as the reply.
template <typename T>
class EngineMethodResult : public MethodResult<T> {
 public:
  EngineMethodResult(BinaryReply reply_handler, const MethodCodec<T>* codec)
      : reply_manager_(std::move(reply_handler)), codec_(codec) {}

 protected:
  void SuccessInternal(const T* result) override {
    const std::unique_ptr<std::vector<uint8_t>> data =
        codec_->EncodeSuccessEnvelope(result);
    reply_manager_.SendResponseData(data.get());
  }
  void ErrorInternal(const std::string& error_code,
                     const std::string& error_message,
                     const T* error_details) override {
    const std::unique_ptr<std::vector<uint8_t>> data =
        codec_->EncodeErrorEnvelope(error_code, error_message, error_details);
    reply_manager_.SendResponseData(data.get());
  }
  void NotImplementedInternal() override {
    reply_manager_.SendResponseData(nullptr);
  }

 private:
  internal::ReplyManager reply_manager_;
  const MethodCodec<T>* codec_;
};

}  // namespace flutter

#endif  // FLUTTER_PLATFORM_STANDIN_ENGINE_METHOD_RESULT_H_
