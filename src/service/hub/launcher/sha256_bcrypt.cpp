// SHA-256 from Windows CNG.
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <limits>

#include "service/hub/launcher/sha256.h"

namespace hub {
namespace {

// NTSTATUS values with the sign bit clear (success and informational) count as success, as with
// NT_SUCCESS.
bool succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  // The hash object is destroyed before its algorithm provider is closed.
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  // The hash object's memory is left to CNG (null buffer, length 0).
  if (!succeeded(BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      !succeeded(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
    // Dropping state_ closes whichever handles were opened; update() then does nothing and
    // finish() yields nullopt.
    state_.reset();
  }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const unsigned char> bytes) {
  while (state_ && !bytes.empty()) {
    // Each call takes a ULONG length, so a larger span is fed in chunks of at most the ULONG
    // maximum; a span one byte longer than that takes two calls.
    const auto size = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), std::numeric_limits<ULONG>::max()));
    // BCryptHashData does not write through the pointer; the API just lacks const.
    if (!succeeded(BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes.data()), size, 0))) {
      state_.reset();
    }
    bytes = bytes.subspan(size);
  }
}

std::optional<Sha256Digest> Sha256::finish() {
  if (!state_) return std::nullopt;
  Sha256Digest digest{};
  const bool ok = succeeded(BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  // The handles close once the hash is finished, so a second finish() returns nullopt.
  state_.reset();
  if (!ok) return std::nullopt;
  return digest;
}

}  // namespace hub
