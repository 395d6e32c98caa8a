// DES (FIPS 46-3), one 8-byte block at a time, for the VNC authentication challenge. The round keys live in
// the caller's DesKeys, which wipes itself when it goes out of scope.
#pragma once

#include <stdint.h>

namespace remoteview {

class DesKeys {
 public:
  // key holds the 64 key bits most significant bit first, as FIPS 46-3 numbers them.
  DesKeys(const uint8_t key[8], bool decrypt);
  ~DesKeys();
  DesKeys(const DesKeys &) = delete;
  DesKeys &operator=(const DesKeys &) = delete;

  void crypt(const uint8_t in[8], uint8_t out[8]) const;

 private:
  uint64_t round_keys_[16];  // 48 bits each, in the order the rounds use them
};

// The VNC response: the challenge's two blocks encrypted with the password's first 8 bytes (zero padded),
// each key byte taken least significant bit first.
void vnc_encrypt_challenge(const char *password, const uint8_t challenge[16], uint8_t response[16]);

}  // namespace remoteview
