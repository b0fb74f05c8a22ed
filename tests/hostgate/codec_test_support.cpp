/*
 * DecodeAnswer turns reply bytes into an Answer. It lets the standard codec decode the response
 * envelope and dispatch it to one of three callbacks, each of which fills the Answer by reference.
 */
#include "codec_test_support.h"

#include <flutter/method_result_functions.h>
#include <flutter/standard_method_codec.h>

namespace hostgate_test {

Answer DecodeAnswer(const Bytes& reply) {
  Answer answer;
  // An empty reply is the channel's not-implemented answer, so the codec is not asked to decode
  // it.
  if (reply.empty()) {
    answer.kind = Answer::Kind::kNotImplemented;
    return answer;
  }
  // A null success value or null error details leaves answer.value at its default.
  flutter::MethodResultFunctions<flutter::EncodableValue> collect(
      [&answer](const flutter::EncodableValue* value) {
        answer.kind = Answer::Kind::kSuccess;
        if (value != nullptr) {
          answer.value = *value;
        }
      },
      [&answer](const std::string& code, const std::string& message,
                const flutter::EncodableValue* details) {
        answer.kind = Answer::Kind::kError;
        answer.code = code;
        answer.message = message;
        if (details != nullptr) {
          answer.value = *details;
        }
      },
      [&answer] { answer.kind = Answer::Kind::kNotImplemented; });
  // When the envelope cannot be decoded, kind is set to kUndecodable, overriding anything a
  // callback may have set.
  if (!flutter::StandardMethodCodec::GetInstance().DecodeAndProcessResponseEnvelope(
          reply.data(), reply.size(), &collect)) {
    answer.kind = Answer::Kind::kUndecodable;
  }
  return answer;
}

}  // namespace hostgate_test
