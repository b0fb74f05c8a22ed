/*
 * Checks the incremental SHA-256 against published answers and checks its hex form. Every message
 * is fed in several piece sizes, so block boundaries fall mid-piece and across pieces.
 */
#include "service/hub/launcher/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace hub {
namespace {

// Views the text's bytes as unsigned char without copying them.
std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Known answers of FIPS 180-4 (and NIST's examples), the message fed in pieces of
// `piece` bytes.
TEST(Sha256, MatchesKnownAnswers) {
  const std::string million_a(1'000'000, 'a');
  const struct {
    std::string message;
    std::string digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {million_a, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // 63 is one byte short of a block, so pieces straddle boundaries. 2^20 = 1,048,576 exceeds even
  // the million-byte message, which then goes in one call.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{4096}, std::size_t{1} << 20}) {
    for (const auto& c : cases) {
      Sha256 sha;
      for (std::size_t at = 0; at < c.message.size(); at += piece) {
        sha.update(bytes_of(std::string_view(c.message).substr(at, piece)));
      }
      const auto digest = sha.finish();
      ASSERT_TRUE(digest.has_value());
      EXPECT_EQ(to_lower_hex(*digest), c.digest) << c.message.size() << " bytes in pieces of " << piece;
    }
  }
}

TEST(Sha256, HexIsLowercaseHighNibbleFirst) {
  const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff};
  // 0x0f becomes "0f": two digits per byte, high nibble first.
  EXPECT_EQ(to_lower_hex(bytes), "000fa5ff");
}

}  // namespace
}  // namespace hub
