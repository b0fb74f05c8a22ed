#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace hub {

using Sha256Digest = std::array<unsigned char, 32>;

// One SHA-256 computation (FIPS 180-4), from the platform's cryptography: Windows
// CNG (BCrypt) in the product, OpenSSL in the native build. A failure of the
// platform at any step makes finish() return nullopt.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const unsigned char> bytes);
  // Ends the computation; call once.
  std::optional<Sha256Digest> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;  // null once anything failed
};

// Each byte as two lowercase hexadecimal digits, high nibble first.
std::string to_lower_hex(std::span<const unsigned char> bytes);

}  // namespace hub
