// DES against published known answers (FIPS 81's example, the NBS known-answer tables and the classic worked
// example), and the VNC key's bit order.
#include <gtest/gtest.h>

#include "des.h"

namespace remoteview {
namespace {

void from_hex(const char *hex, uint8_t *out) {
  for (int i = 0; i < 8; ++i) out[i] = uint8_t(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
}

struct Known {
  const char *key, *plain, *cipher;
};
constexpr Known kKnown[] = {
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},  // "Now is t"
    {"0123456789ABCDEF", "68652074696D6520", "6A271787AB8883F9"},  // "he time "
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
};

TEST(Des, KnownAnswersBothWays) {
  for (const Known &k : kKnown) {
    uint8_t key[8], plain[8], cipher[8], out[8];
    from_hex(k.key, key);
    from_hex(k.plain, plain);
    from_hex(k.cipher, cipher);
    DesKeys(key, false).crypt(plain, out);
    EXPECT_EQ(0, memcmp(out, cipher, 8)) << k.key << " " << k.plain;
    DesKeys(key, true).crypt(cipher, out);
    EXPECT_EQ(0, memcmp(out, plain, 8)) << k.key << " " << k.cipher;
  }
}

// The password's bytes are the key's bytes bit-reversed: 0x13 0x34 ... read least significant bit first.
TEST(Des, VncKeyTakesBitsLeastSignificantFirst) {
  const char password[] = "\xC8\x2C\xEA\x9E\xD9\x3D\xFB\x8F";
  uint8_t challenge[16], response[16], expected[8];
  from_hex("0123456789ABCDEF", challenge);
  from_hex("0123456789ABCDEF", challenge + 8);
  from_hex("85E813540F0AB405", expected);
  vnc_encrypt_challenge(password, challenge, response);
  EXPECT_EQ(0, memcmp(response, expected, 8));
  EXPECT_EQ(0, memcmp(response + 8, expected, 8));
}

TEST(Des, VncPasswordIsCutAtEightAndPaddedWithZeros) {
  uint8_t challenge[16], a[16], b[16];
  for (int i = 0; i < 16; ++i) challenge[i] = uint8_t(i * 17);
  vnc_encrypt_challenge("\xC8\x2C\xEA\x9E\xD9\x3D\xFB\x8Fmore", challenge, a);
  vnc_encrypt_challenge("\xC8\x2C\xEA\x9E\xD9\x3D\xFB\x8F", challenge, b);
  EXPECT_EQ(0, memcmp(a, b, 16));
  // "ab" is the key 0x86 0x46 0 0 0 0 0 0 in the standard's bit order.
  const uint8_t key[8] = {0x86, 0x46, 0, 0, 0, 0, 0, 0};
  vnc_encrypt_challenge("ab", challenge, a);
  DesKeys(key, false).crypt(challenge, b);
  DesKeys(key, false).crypt(challenge + 8, b + 8);
  EXPECT_EQ(0, memcmp(a, b, 16));
}

}  // namespace
}  // namespace remoteview
