// vncConnect against the tests' server: greetings, security types and results, the set-up messages the
// client sends, and the ServerInit values it accepts.
#include <gtest/gtest.h>

#include "support/rfb_server.h"

namespace rfbtest {
namespace {

// Runs one handshake with the setup; the server keeps the connection until the client ends it.
// The record's fields that vncConnect fills before the client thread starts.
struct Outcome {
  int connected;
  Answers answers;
  struct {
    int version_minor, security_type, frame_rate;
    uint32_t channel_masks[4];
    vncServerInit server_init;
  } record;
};
// Everything a test checks is copied into the Outcome, because the client and its record end with
// the inner block. The client is declared after the server and so is destroyed first.
Outcome run(const ServerSetup &setup, const char *encodings = "raw", const char *password = nullptr, int rate = 100) {
  Outcome o{};
  {
    Server server([&](Peer &p) {
      serve_handshake(p, setup, &o.answers);
      p.drain();
    });
    Client client;
    o.connected = client.connect(server.port(), encodings, password, rate);
    const vncConnection &c = client.c;
    o.record.version_minor = c.version_minor;
    o.record.security_type = c.security_type;
    o.record.frame_rate = c.frame_rate;
    memcpy(o.record.channel_masks, c.channel_masks, sizeof c.channel_masks);
    o.record.server_init = c.server_init;
  }
  return o;
}

TEST(Handshake, AnswersThreeThreeToEveryLaterVersion) {
  // The expected minor is the greeting's last digit alone: "003.889" gives 9 and "004.001" gives
  // 1. It is recorded for refused greetings too, such as 8 for the one with a comma. The HTTP line
  // has the same 12 bytes as a real greeting, so it is refused for its content and not for its
  // length.
  const struct {
    const char *greeting;
    int connected, minor;
  } cases[] = {{"RFB 003.003\n", 1, 3}, {"RFB 003.007\n", 1, 7}, {"RFB 003.008\n", 1, 8},
               {"RFB 003.889\n", 1, 9}, {"RFB 004.001\n", 1, 1}, {"RFB 003.002\n", 0, 2},
               {"RFB 002.009\n", 0, 9}, {"RFB 003,008\n", 0, 8}, {"HTTP/1.1 200", 0, 0}};
  for (const auto &k : cases) {
    ServerSetup s;
    s.greeting = k.greeting;
    const Outcome o = run(s);
    EXPECT_EQ(k.connected, o.connected) << k.greeting;
    EXPECT_EQ(k.minor, o.record.version_minor) << k.greeting;
    if (k.connected) {
      // The -1 leaves out the literal's terminating zero, which is not sent.
      EXPECT_EQ(Bytes(std::begin("RFB 003.003\n"), std::end("RFB 003.003\n") - 1), o.answers.version);
    }
  }
}

TEST(Handshake, SecurityTypesAndResults) {
  Bytes challenge(16);
  for (int i = 0; i < 16; ++i) challenge[i] = uint8_t(i * 0x22 + 1);
  Bytes reason;
  put32(reason, 7);
  for (char ch : std::string("go 'way")) reason.push_back(uint8_t(ch));
  // Type 0 carries a reason text (a length of 7, then "go 'way"), type 1 goes on with or without a
  // password, and type 2 succeeds only with a password and a result of 0. Type 3 is refused.
  const struct {
    uint32_t security, result;
    const char *password;
    Bytes tail;
    int connected;
  } cases[] = {
      {0, 0, "secret", reason, 0},    {1, 0, "ignored", {}, 1},       {1, 0, nullptr, {}, 1},
      {2, 0, "secret", challenge, 1}, {2, 1, "secret", challenge, 0}, {2, 2, "secret", challenge, 0},
      {2, 0, nullptr, challenge, 0},  {3, 0, "secret", {}, 0},
  };
  for (const auto &k : cases) {
    ServerSetup s;
    s.security = k.security;
    s.auth_result = k.result;
    s.security_tail = k.tail;
    const Outcome o = run(s, "raw", k.password);
    EXPECT_EQ(k.connected, o.connected) << k.security << "/" << k.result;
    // The type is recorded before it is judged, so refused connections show it as well.
    EXPECT_EQ(int(k.security), o.record.security_type);
    // Without a password nothing is answered to the challenge.
    if (k.security == 2) {
      EXPECT_EQ(k.password != nullptr ? 16u : 0u, o.answers.response.size());
    }
  }
}

TEST(Handshake, ChallengeAnsweredWithTheStandardsExample) {
  // The password is the key 133457799BBCDFF1 bit-reversed; the challenge the example's plaintext twice.
  ServerSetup s;
  // Each 8-byte half of the challenge is encrypted by itself under the same key, so equal halves
  // give equal halves of the response. The password's first byte shows the reversal: 0x13 is
  // 00010011, and read backwards it is 11001000, 0xC8.
  s.security = 2;
  s.security_tail = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const Outcome o = run(s, "raw", "\xC8\x2C\xEA\x9E\xD9\x3D\xFB\x8F");
  const Bytes block = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
  Bytes expected = block;
  append(expected, block);
  EXPECT_EQ(1, o.connected);
  EXPECT_EQ(expected, o.answers.response);
}

TEST(Handshake, SetUpMessages) {
  ServerSetup s;
  s.width = 300;
  s.height = 2;
  const Outcome o = run(s, "raw");
  ASSERT_EQ(1, o.connected);
  EXPECT_EQ(Bytes{1}, o.answers.shared);
  // The shifts 0, 8 and 16 with maxima of 255 ask for the layout of kRedMask, kGreenMask and
  // kBlueMask. If the two drift apart, colours are swapped without any error.
  EXPECT_EQ((Bytes{0, 0, 0, 0, 32, 32, 0, 1, 0, 255, 0, 255, 0, 255, 0, 8, 16, 0, 0, 0}), o.answers.pixel_format);
  // The first request is not incremental (second byte 0) and covers the whole framebuffer: the
  // width 300 is 1 * 256 + 44.
  EXPECT_EQ((Bytes{3, 0, 0, 0, 0, 0, 1, 44, 0, 2}), o.answers.first_request);
  EXPECT_EQ(300, o.record.server_init.framebuffer_width);
  EXPECT_EQ(2, o.record.server_init.framebuffer_height);
  EXPECT_EQ(255, o.record.server_init.pixel_format.red_max);
  // The record keeps the format the server announced, depth 24, and not the depth of 32 the client
  // asked for above.
  EXPECT_EQ(24, o.record.server_init.pixel_format.depth);
  EXPECT_STREQ("test desktop", o.record.server_init.name);
  EXPECT_EQ(0x000000FFu, o.record.channel_masks[0]);
  EXPECT_EQ(0xFF000000u, o.record.channel_masks[3]);
}

TEST(Handshake, EncodingList) {
  std::string many;
  for (int i = 0; i < 300; ++i) many += "rre,";
  // Names match without regard to case and by their beginning, so "HEXTILEX" counts as hextile and
  // " corre" loses its space, while the shortened "co" and "r" match nothing. Unknown names are
  // dropped and the rest keep their order. Of the 300 entries in the last case 255 are sent. An
  // empty or null list still connects.
  const struct {
    const char *list;
    std::vector<int32_t> sent;
  } cases[] = {
      {"hextile,copyrect,raw,cursor", {5, 1, 0, -239}},
      {"Hextile,foo,raw", {5, 0}},
      {"HEXTILEX, corre,rre,desktopsize", {5, 4, 2, -223}},
      {"zrle,raw,ZRLE", {0}},  // never asked for: the client does not decode it
      {"co,r,,", {}},
      {"", {}},
      {nullptr, {}},
      {many.c_str(), std::vector<int32_t>(255, 2)},
  };
  for (const auto &k : cases) {
    const Outcome o = run(ServerSetup{}, k.list);
    EXPECT_EQ(1, o.connected);
    EXPECT_EQ(k.sent, o.answers.encodings) << (k.list ? k.list : "(null)");
  }
}

TEST(Handshake, FrameRateIsClamped) {
  // Pairs of the rate asked for and the rate recorded; the range is 1 to 100, so 0 and -5 become 1
  // and 500 becomes 100.
  const int cases[][2] = {{0, 1}, {-5, 1}, {1, 1}, {30, 30}, {100, 100}, {500, 100}};
  for (const auto &k : cases) EXPECT_EQ(k[1], run(ServerSetup{}, "raw", nullptr, k[0]).record.frame_rate) << k[0];
}

TEST(Handshake, ServerInitLimits) {
  // Both sides of each limit: a side of 16383 passes and 16384 does not, a name of 1023 bytes
  // passes and 1024 does not. A zero side is refused, an empty name is not.
  const struct {
    int width, height;
    size_t name;
    int connected;
  } cases[] = {{1, 1, 1, 1},  {16383, 1, 0, 1}, {1, 16383, 1023, 1}, {0, 10, 5, 0},
               {10, 0, 5, 0}, {16384, 1, 5, 0}, {1, 16384, 5, 0},    {1, 1, 1024, 0}};
  for (const auto &k : cases) {
    ServerSetup s;
    s.width = k.width;
    s.height = k.height;
    s.name = std::string(k.name, 'n');
    const Outcome o = run(s);
    EXPECT_EQ(k.connected, o.connected) << k.width << "x" << k.height << " " << k.name;
    if (k.connected) {
      EXPECT_EQ(k.name, strlen(o.record.server_init.name));
    }
  }
}

TEST(Handshake, RefusesWhatIsNoDottedAddress) {
  // A name, a part above 255, three parts, an IPv6 address, an empty string and null all give 0.
  // The cast gives the list's elements one type.
  for (const char *host : {"localhost", "256.0.0.1", "127.0.0", "::1", "", static_cast<const char *>(nullptr)}) {
    Client client;
    EXPECT_EQ(0, vncConnect(&client.c, host, 5900, "raw", nullptr, 10)) << (host ? host : "(null)");
  }
}

TEST(Handshake, ServerThatClosesAtEveryStep) {
  // The server stops after n bytes of its part of a VNC-authenticated handshake.
  Bytes script = {'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n', 0, 0, 0, 2};
  // The 16 bytes are the challenge and the four zeros after them the accepting result, so the
  // script gets past authentication to ServerInit.
  script.resize(script.size() + 16, 7);
  for (uint8_t b : {0, 0, 0, 0}) script.push_back(b);
  Bytes init;
  put16(init, 8);
  put16(init, 8);
  init.resize(init.size() + 16);
  put32(init, 3);
  for (char ch : std::string("abc")) init.push_back(uint8_t(ch));
  append(script, init);
  // The script has 63 bytes: 12 of greeting, 4 of security type, 16 of challenge, 4 of result and
  // 27 of ServerInit. Cuts from 0 to 62 stop inside each part and on each border; the whole script
  // is never sent, so 0 is right for every cut.
  for (size_t cut = 0; cut < script.size(); ++cut) {
    Server server([&](Peer &p) {
      p.send(Bytes(script.begin(), script.begin() + long(cut)));
      p.close();
    });
    Client client;
    EXPECT_EQ(0, client.connect(server.port(), "raw", "pw")) << cut;
  }
}

TEST(Handshake, DisconnectIsSafeOnAnyRecord) {
  vncConnection c;
  // A zeroed record stands for one that was never connected. The second call checks that
  // disconnecting leaves a record that can be disconnected again.
  memset(&c, 0, sizeof c);
  vncDisconnect(&c);
  vncDisconnect(&c);
  vncDisconnect(nullptr);
  EXPECT_EQ(0, vncConnect(nullptr, "127.0.0.1", 1, "raw", nullptr, 1));
}

}  // namespace
}  // namespace rfbtest
