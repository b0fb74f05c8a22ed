// SHA-256 from OpenSSL's EVP interface (native build).
#include <openssl/evp.h>

#include "service/hub/launcher/sha256.h"

namespace hub {

struct Sha256::State {
  // The context is allocated along with the State; the constructor catches a null result, and
  // EVP_MD_CTX_free accepts null.
  EVP_MD_CTX* context = EVP_MD_CTX_new();

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    state_.reset();
  }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const unsigned char> bytes) {
  // Empty spans skip the call; any failed update drops state_, so finish() returns nullopt.
  if (state_ && !bytes.empty() && EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1) {
    state_.reset();
  }
}

std::optional<Sha256Digest> Sha256::finish() {
  if (!state_) return std::nullopt;
  Sha256Digest digest{};
  unsigned int length = 0;
  // Success also requires exactly 32 bytes written, the size of a SHA-256 digest.
  const bool ok = EVP_DigestFinal_ex(state_->context, digest.data(), &length) == 1 && length == digest.size();
  // Freeing the context here makes any later finish() return nullopt.
  state_.reset();
  if (!ok) return std::nullopt;
  return digest;
}

}  // namespace hub
