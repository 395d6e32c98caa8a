// The FTP client against a scripted FTP server on 127.0.0.1: logins and their passwords, replies split
// across reads and spread over several lines, PASV answers (untrusted addresses, refusals), active mode
// (strangers turned away), listings, injection attempts, time-outs, proxies and the I/O layer's reads.
#include <arpa/inet.h>
#include <stdlib.h>

#include <map>
#include <mutex>
#include <vector>

#include "docio_test.h"
#include "nano/nano_ftp_list.h"
#include "nano/nano_socket.h"
#include "net_peer.h"
#include "oom_support.h"
#include "quorle/io.h"
#include "quorle/nanoftp.h"
#include "quorle/parser.h"

using namespace docio_test;
using net_peer::Server;

namespace {

// Connects to 127.0.0.1:port from the given local address.
int connect_from(const char *local, int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, local, &a.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A small FTP server: fixed replies per command, passive and active data connections, one file and one
// listing. Replies can be replaced per command.
struct FakeFtp {
  std::mutex lock;
  std::vector<std::string> commands;
  std::string greeting = "220 ready\r\n";
  size_t greeting_piece = 0;
  std::map<std::string, std::string> replies = {{"USER", "331 password please\r\n"},
                                                {"PASS", "230 logged in\r\n"},
                                                {"TYPE", "200 binary\r\n"},
                                                {"CWD", "250 changed\r\n"},
                                                {"DELE", "250 deleted\r\n"},
                                                {"SITE", "500 no SITE\r\n"},
                                                {"QUIT", "221 bye\r\n"}};
  std::string pasv_host = "127,0,0,1";
  std::string data = "<doc>file data</doc>";
  std::string listing;
  bool stranger_first = false;  // in active mode, connect from 127.0.0.2 before the real connection
  bool close_after_login = false;
  bool silent = false;
  bool stall_transfer = false;  // open the data connection, then send nothing on either connection

  Server server{[this](int c, int) { serve(c); }};

  std::string base() const { return "127.0.0.1:" + std::to_string(server.port()); }

  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> g(lock);
    return commands;
  }

  void serve(int c) {
    if (silent) {
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      return;
    }
    if (greeting_piece != 0) {
      net_peer::send_split(c, greeting, greeting_piece);
    } else {
      net_peer::send_text(c, greeting);
    }
    int data_listen = -1, active_port = 0;
    for (;;) {
      std::string line = net_peer::read_until(c, "\r\n");
      if (line.size() < 2) break;
      line.resize(line.size() - 2);
      {
        std::lock_guard<std::mutex> g(lock);
        commands.push_back(line);
      }
      std::string verb = line.substr(0, line.find(' '));
      if (verb == "PASV") {
        int port;
        if (data_listen >= 0) close(data_listen);
        data_listen = net_peer::listen_local(&port);
        auto it = replies.find("PASV");
        net_peer::send_text(c, it != replies.end()
                                   ? it->second
                                   : "227 Entering Passive Mode (" + pasv_host + "," + std::to_string(port >> 8) + "," +
                                         std::to_string(port & 255) + ")\r\n");
      } else if (verb == "PORT") {
        unsigned v[6];
        sscanf(line.c_str() + 5, "%u,%u,%u,%u,%u,%u", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        active_port = static_cast<int>(v[4] * 256 + v[5]);
        net_peer::send_text(c, "200 port ok\r\n");
      } else if (verb == "RETR" || verb == "LIST") {
        net_peer::send_text(c, "150 opening data connection\r\n");
        int d = -1;
        if (active_port != 0) {
          if (stranger_first) {
            int s = connect_from("127.0.0.2", active_port);
            if (s >= 0) {
              net_peer::send_text(s, "stranger's data");
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
              close(s);
            }
          }
          d = net_peer::connect_local(active_port);
          active_port = 0;
        } else if (data_listen >= 0) {
          d = net_peer::accept_within(data_listen, 2000);
        }
        if (d >= 0 && stall_transfer) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1500));
          close(d);
          continue;
        }
        if (d >= 0) {
          net_peer::send_text(d, verb == "RETR" ? data : listing);
          close(d);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        net_peer::send_text(c, "226 transfer complete\r\n");
      } else {
        auto it = replies.find(verb);
        net_peer::send_text(c, it != replies.end() ? it->second : "500 unknown\r\n");
        if (verb == "QUIT") break;
        if (verb == "PASS" && close_after_login) break;
      }
    }
    if (data_listen >= 0) close(data_listen);
  }
};

std::string read_all(void *ctxt, int *last) {
  std::string got;
  char buf[7];
  int n;
  while ((n = xmlNanoFTPRead(ctxt, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  *last = n;
  return got;
}

class NanoFTP : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *name : {"ftp_proxy", "FTP_PROXY", "ftp_proxy_user", "ftp_proxy_password", "no_proxy"})
      unsetenv(name);
    xmlNanoFTPCleanup();
    xmlNanoFTPProxy(nullptr, 0, nullptr, nullptr, 0);
    quorle::nano::set_timeout_ms_for_tests(2000);
  }
  void TearDown() override {
    xmlNanoFTPProxy(nullptr, 0, nullptr, nullptr, 0);
    xmlNanoFTPCleanup();
    quorle::nano::set_timeout_ms_for_tests(0);
  }
};

using Commands = std::vector<std::string>;

TEST_F(NanoFTP, AnonymousRetrievalConnectsToTheControlPeerWhateverPasvSays) {
  FakeFtp peer;
  peer.pasv_host = "10,0,0,1";
  void *c = xmlNanoFTPOpen(("ftp://" + peer.base() + "/dir/doc.xml").c_str());
  ASSERT_NE(c, nullptr);
  int last;
  EXPECT_EQ(read_all(c, &last), peer.data);
  EXPECT_EQ(last, 0);
  EXPECT_EQ(xmlNanoFTPClose(c), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(peer.seen(),
            (Commands{"USER anonymous", "PASS guestuser@", "PASV", "TYPE I", "RETR /dir/doc.xml", "QUIT"}));
}

TEST_F(NanoFTP, UserInformationIsSplitBeforeItIsDecoded) {
  struct Case {
    const char *userinfo, *path;
    Commands expected;
  } cases[] = {
      {"bob:pa:ss@", "/f", {"USER bob", "PASS pa:ss", "PASV", "TYPE I", "RETR /f"}},
      {"bob@", "/f", {"USER bob", "PASS guestuser@", "PASV", "TYPE I", "RETR /f"}},
      {"us%40er:p%3Aw%2F@", "/a%2Fb%20c", {"USER us@er", "PASS p:w/", "PASV", "TYPE I", "RETR /a/b c"}},
  };
  for (const Case &k : cases) {
    FakeFtp peer;
    void *c = xmlNanoFTPOpen(("ftp://" + std::string(k.userinfo) + peer.base() + k.path).c_str());
    ASSERT_NE(c, nullptr) << k.userinfo;
    int last;
    read_all(c, &last);
    xmlNanoFTPFreeCtxt(c);
    EXPECT_EQ(peer.seen(), k.expected) << k.userinfo;
  }
}

TEST_F(NanoFTP, NothingFromTheURLOrACallerAddsACommand) {
  FakeFtp peer;
  {
    ErrorLog log;
    for (const char *url : {"/f%0D%0ADELE%20x", "/f%0ADELE%20x", "/f%00x"}) {
      EXPECT_EQ(xmlNanoFTPOpen(("ftp://" + peer.base() + url).c_str()), nullptr) << url;
    }
    EXPECT_EQ(xmlNanoFTPOpen(("ftp://u%0D%0ASITE%20x@" + peer.base() + "/f").c_str()), nullptr);
    EXPECT_EQ(log.count(2003), 4);
  }
  EXPECT_EQ(peer.server.connections(), 0);

  void *c = xmlNanoFTPConnectTo("127.0.0.1", peer.server.port());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(xmlNanoFTPCwd(c, "x\r\nDELE y"), -1);
  EXPECT_EQ(xmlNanoFTPDele(c, "x\nDELE y"), -1);
  EXPECT_LT(xmlNanoFTPGetSocket(c, "x\r\nDELE y"), 0);
  EXPECT_LT(xmlNanoFTPList(c, nullptr, nullptr, "/x\r\nDELE y"), 0);
  EXPECT_EQ(xmlNanoFTPClose(c), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(peer.seen(), (Commands{"USER anonymous", "PASS guestuser@", "QUIT"}));
}

TEST_F(NanoFTP, MultiLineRepliesSplitAcrossReads) {
  FakeFtp peer;
  peer.greeting = "220-Welcome\r\n000 not a reply\r\n220-more text\r\n   indented text\r\n220 ready\r\n";
  peer.greeting_piece = 1;
  peer.replies["USER"] = "230-hello\r\n230 in\r\n";
  peer.replies["CWD"] = "250-one\r\n250-two\r\n250 done\r\n";
  void *c = xmlNanoFTPConnectTo("127.0.0.1", peer.server.port());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(xmlNanoFTPCwd(c, "/pub"), 1);
  EXPECT_EQ(xmlNanoFTPCwd(c, "/pub"), 1);
  xmlNanoFTPClose(c);
}

TEST_F(NanoFTP, ReplyClassesGiveTheResults) {
  struct Case {
    const char *reply;
    int result;
  } cases[] = {{"250 ok\r\n", 1}, {"550 no such\r\n", 0}, {"450 busy\r\n", -1}, {"350 more\r\n", 0}};
  for (const Case &k : cases) {
    FakeFtp peer;
    peer.replies["CWD"] = k.reply;
    peer.replies["DELE"] = k.reply;
    void *c = xmlNanoFTPConnectTo("127.0.0.1", peer.server.port());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(xmlNanoFTPCwd(c, "d"), k.result) << k.reply;
    EXPECT_EQ(xmlNanoFTPDele(c, "f"), k.result) << k.reply;
    EXPECT_EQ(xmlNanoFTPCwd(c, nullptr), 0);
    EXPECT_EQ(xmlNanoFTPDele(c, nullptr), -1);
    xmlNanoFTPClose(c);
  }
}

TEST_F(NanoFTP, RefusedPasvKeepsOrLeavesPassiveMode) {
  // Class 5: the transfer fails and passive mode stays.
  FakeFtp refused;
  refused.replies["PASV"] = "502 no passive\r\n";
  void *c = xmlNanoFTPConnectTo("127.0.0.1", refused.server.port());
  ASSERT_NE(c, nullptr);
  EXPECT_LT(xmlNanoFTPGetSocket(c, "f"), 0);
  EXPECT_LT(xmlNanoFTPGetSocket(c, "f"), 0);
  xmlNanoFTPClose(c);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(refused.seen(), (Commands{"USER anonymous", "PASS guestuser@", "PASV", "PASV", "QUIT"}));

  // Class 4: the transfer fails and the next one is active, the server connecting back.
  FakeFtp busy;
  busy.replies["PASV"] = "425 cannot\r\n";
  busy.stranger_first = true;
  ErrorLog log;
  c = xmlNanoFTPConnectTo("127.0.0.1", busy.server.port());
  ASSERT_NE(c, nullptr);
  EXPECT_LT(xmlNanoFTPGetSocket(c, "f"), 0);
  EXPECT_EQ(log.count(2000), 1);
  ASSERT_GE(xmlNanoFTPGetSocket(c, "f"), 0);
  int last;
  // The connection from 127.0.0.2 was turned away: only the server's own data arrives.
  EXPECT_EQ(read_all(c, &last), busy.data);
  EXPECT_EQ(last, 0);
  xmlNanoFTPClose(c);
  Commands seen = busy.seen();
  ASSERT_GE(seen.size(), 6u);
  EXPECT_EQ(seen[3].rfind("PORT 127,0,0,1,", 0), 0u);
  EXPECT_EQ(seen[5], "RETR f");
}

TEST_F(NanoFTP, PasvAnswersWithoutSixNumbersFail) {
  for (const char *reply : {"227 Entering Passive Mode\r\n", "227 (127,0,0,1,4)\r\n"}) {
    FakeFtp peer;
    peer.replies["PASV"] = reply;
    ErrorLog log;
    void *c = xmlNanoFTPConnectTo("127.0.0.1", peer.server.port());
    ASSERT_NE(c, nullptr);
    EXPECT_LT(xmlNanoFTPGetSocket(c, "f"), 0) << reply;
    EXPECT_EQ(log.count(2000), 1) << reply;
    xmlNanoFTPClose(c);
  }
}

struct Entry {
  std::string name, attrib, owner, group, month;
  unsigned size;
  int links, year, day, hour, minute;
  bool operator==(const Entry &) const = default;
};

void collect(void *user, const char *name, const char *attrib, const char *owner, const char *group, unsigned size,
             int links, int year, const char *month, int day, int hour, int minute) {
  static_cast<std::vector<Entry> *>(user)->push_back(
      {name, attrib, owner, group, month, size, links, year, day, hour, minute});
}

TEST_F(NanoFTP, ListingEntriesParse) {
  std::string long_name(200, 'n');
  struct Case {
    std::string text;
    int consumed;
    std::vector<Entry> entries;
  } cases[] = {
      {"total 24\r\n", 10, {}},
      {"total 24", 0, {}},
      {"-rw-r--r--   1 owner    group        1234 Jan 10 10:05 file.txt\r\n",
       65,
       {{"file.txt", "-rw-r--r--", "owner", "group", "Jan", 1234, 1, 0, 10, 10, 5}}},
      {"drwxr-xr-x 12 someverylongowner grp 4096 March  3  2008 my dir\n\n\r\n",
       66,
       {{"my dir", "drwxr-xr-x", "someverylo", "grp", "Mar", 4096, 12, 2008, 3, 0, 0}}},
      {"-rw-r--r-- 1 o g 5 Jan 1 9:07 " + long_name + "\r\n",
       232,
       {{long_name.substr(0, 150), "-rw-r--r--", "o", "g", "Jan", 5, 1, 0, 1, 9, 7}}},
      {"-rw-r--r-- 1 o g 5 Jan 1 9:07 cut", 0, {}},
      {"+i8388621.29609,m824255902,/,\tdev\r\n", 0, {}},
      {"-rw-r--r-- 1 o g 99999999999 Jan 1 2001 big\r\n",
       45,
       {{"big", "-rw-r--r--", "o", "g", "Jan", 4294967295u, 1, 2001, 1, 0, 0}}},
      {"short line\r\nnext", 12, {}},
  };
  for (const Case &k : cases) {
    std::vector<Entry> got;
    EXPECT_EQ(ftp_parse_list_entry(k.text.c_str(), collect, &got), k.consumed) << k.text;
    EXPECT_EQ(got, k.entries) << k.text;
  }
}

TEST_F(NanoFTP, ListingsArriveThroughTheCallback) {
  FakeFtp peer;
  peer.listing = "total 2\r\n-rw-r--r-- 1 o g 10 Jan 1 10:05 a.xml\r\n";
  for (int i = 0; i < 300; i++)
    peer.listing += "drwxr-xr-x 2 o g 4096 Feb 2 2008 directory-" + std::to_string(i) + "\r\n";
  void *c = xmlNanoFTPConnectTo("127.0.0.1", peer.server.port());
  ASSERT_NE(c, nullptr);
  std::vector<Entry> got;
  EXPECT_EQ(xmlNanoFTPList(c, collect, &got, nullptr), 0);
  ASSERT_EQ(got.size(), 301u);
  EXPECT_EQ(got[0].name, "a.xml");
  EXPECT_EQ(got[300].name, "directory-299");
  xmlNanoFTPClose(c);
  Commands seen = peer.seen();
  EXPECT_EQ(seen[3], "LIST -L");
}

TEST_F(NanoFTP, GetPassesEveryBlockAndTheEnd) {
  FakeFtp peer;
  peer.data = std::string(100000, 'd');
  void *c = xmlNanoFTPConnectTo("127.0.0.1", peer.server.port());
  ASSERT_NE(c, nullptr);
  struct Got {
    std::string data;
    int ends = 0;
  } got;
  EXPECT_EQ(xmlNanoFTPGet(
                c,
                [](void *u, const char *d, int n) {
                  auto *g = static_cast<Got *>(u);
                  if (n == 0) g->ends++;
                  if (n > 0) g->data.append(d, static_cast<size_t>(n));
                },
                &got, "big"),
            0);
  EXPECT_EQ(got.data, peer.data);
  EXPECT_EQ(got.ends, 1);
  EXPECT_EQ(xmlNanoFTPGet(c, nullptr, nullptr, "big"), -1);
  xmlNanoFTPClose(c);
}

TEST_F(NanoFTP, ASilentServerTimesOut) {
  quorle::nano::set_timeout_ms_for_tests(200);
  FakeFtp peer;
  peer.silent = true;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(xmlNanoFTPConnectTo("127.0.0.1", peer.server.port()), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(550));
}

TEST_F(NanoFTP, AStalledTransferFailsWithinTheBound) {
  quorle::nano::set_timeout_ms_for_tests(200);
  FakeFtp peer;
  peer.stall_transfer = true;
  void *c = xmlNanoFTPOpen(("ftp://" + peer.base() + "/f").c_str());
  ASSERT_NE(c, nullptr);
  char buf[16];
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(xmlNanoFTPRead(c, buf, sizeof buf), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  xmlNanoFTPClose(c);
}

TEST_F(NanoFTP, PasswordsReachNoMessageAndAClosedConnectionGetsNoQuit) {
  FakeFtp peer;
  peer.replies["PASS"] = "530 bad password\r\n";
  ErrorLog log;
  EXPECT_EQ(xmlNanoFTPOpen(("ftp://bob:s3cret-pw@" + peer.base() + "/f").c_str()), nullptr);
  xmlNanoFTPProxy("127.0.0.1", peer.server.port(), "proxyuser", "proxy-s3cret", 2);
  EXPECT_EQ(xmlNanoFTPOpen("ftp://bob:s3cret-pw@target.example/f"), nullptr);
  for (const auto &e : log.entries) {
    EXPECT_EQ(e.message.find("s3cret"), std::string::npos) << e.message;
    EXPECT_EQ(e.str1.find("s3cret"), std::string::npos) << e.str1;
    EXPECT_EQ(e.message.find("guestuser"), std::string::npos) << e.message;
  }
  xmlNanoFTPProxy(nullptr, 0, nullptr, nullptr, 0);

  FakeFtp closing;
  closing.close_after_login = true;
  void *c = xmlNanoFTPConnectTo("127.0.0.1", closing.server.port());
  ASSERT_NE(c, nullptr);
  EXPECT_LT(xmlNanoFTPGetResponse(c), 0);  // the server went away: the control connection is closed
  ErrorLog after;
  EXPECT_EQ(xmlNanoFTPClose(c), 0);
  EXPECT_TRUE(after.entries.empty());
}

TEST_F(NanoFTP, ProxyMethods) {
  // USER@host through the proxy, with the proxy's own login first.
  FakeFtp proxy;
  proxy.replies["USER"] = "331 password\r\n";
  xmlNanoFTPInit();
  xmlNanoFTPProxy("127.0.0.1", proxy.server.port(), "puser", "ppass", 2);
  void *c = xmlNanoFTPConnectTo("files.example", 21);
  ASSERT_NE(c, nullptr);
  xmlNanoFTPClose(c);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(proxy.seen(),
            (Commands{"USER puser", "PASS ppass", "USER anonymous@files.example", "PASS guestuser@", "QUIT"}));

  // SITE, tried first when the method is not known yet; the plain login follows.
  FakeFtp site;
  site.replies["SITE"] = "200 connected\r\n";
  xmlNanoFTPProxy("127.0.0.1", site.server.port(), nullptr, nullptr, 0);
  c = xmlNanoFTPConnectTo("files.example", 21);
  ASSERT_NE(c, nullptr);
  xmlNanoFTPClose(c);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(site.seen(), (Commands{"SITE files.example", "USER anonymous", "PASS guestuser@", "QUIT"}));

  // A proxy URL of another scheme is refused.
  ErrorLog log;
  xmlNanoFTPScanProxy("http://127.0.0.1/");
  EXPECT_EQ(log.count(2003), 1);
}

TEST_F(NanoFTP, ProxiesFromTheEnvironmentUnlessNoProxyIsStar) {
  FakeFtp proxy;
  FakeFtp direct;
  setenv("ftp_proxy", ("ftp://127.0.0.1:" + std::to_string(proxy.server.port())).c_str(), 1);
  setenv("no_proxy", "*", 1);
  int before = wsa_startup_count().load();
  void *c = xmlNanoFTPConnectTo("127.0.0.1", direct.server.port());
  ASSERT_NE(c, nullptr);
  xmlNanoFTPClose(c);
  EXPECT_EQ(proxy.server.connections(), 0);
  EXPECT_EQ(wsa_startup_count().load(), before + 1);
  xmlNanoFTPCleanup();
  xmlNanoFTPCleanup();
  EXPECT_EQ(wsa_startup_count().load(), before);

  unsetenv("no_proxy");
  proxy.replies["SITE"] = "200 ok\r\n";
  c = xmlNanoFTPConnectTo("127.0.0.1", direct.server.port());
  ASSERT_NE(c, nullptr);
  xmlNanoFTPClose(c);
  EXPECT_EQ(proxy.server.connections(), 1);
}

TEST_F(NanoFTP, UpdateURLMovesAContextOnItsOwnServerOnly) {
  FakeFtp peer;
  void *c = xmlNanoFTPOpen(("ftp://" + peer.base() + "/first").c_str());
  ASSERT_NE(c, nullptr);
  int last;
  read_all(c, &last);
  std::string port = std::to_string(peer.server.port());
  EXPECT_EQ(xmlNanoFTPUpdateURL(c, ("ftp://127.0.0.1:" + port + "/second%20file").c_str()), 0);
  EXPECT_EQ(xmlNanoFTPUpdateURL(c, ("ftp://localhost:" + port + "/x").c_str()), -1);
  EXPECT_EQ(xmlNanoFTPUpdateURL(c, "ftp://127.0.0.1:1/x"), -1);
  EXPECT_EQ(xmlNanoFTPUpdateURL(c, ("http://127.0.0.1:" + port + "/x").c_str()), -1);
  EXPECT_EQ(xmlNanoFTPUpdateURL(c, nullptr), -1);
  ASSERT_GE(xmlNanoFTPGetSocket(c, nullptr), 0);
  EXPECT_EQ(read_all(c, &last), peer.data);
  xmlNanoFTPClose(c);
  Commands seen = peer.seen();
  ASSERT_GE(seen.size(), 8u);
  EXPECT_EQ(seen[7], "RETR /second file");
}

TEST_F(NanoFTP, EveryAllocationMayFail) {
  FakeFtp peer;
  long n = walk_allocation_failures(
      100,
      [&] {
        void *c = xmlNanoFTPOpen(("ftp://user:pw@" + peer.base() + "/f%20g").c_str());
        int last = 0;
        std::string data = c != nullptr ? read_all(c, &last) : "";
        if (c != nullptr) xmlNanoFTPClose(c);
        return data;
      },
      peer.data);
  EXPECT_GT(n, 10);  // the walk went through the allocations of the request
}

TEST_F(NanoFTP, TheParserReadsOverFTP) {
  FakeFtp peer;
  peer.data = "<?xml version=\"1.0\"?><root>" + std::string(20000, 'f') + "</root>";
  xmlDocPtr d = xmlReadFile(("ftp://" + peer.base() + "/doc.xml").c_str(), nullptr, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(S(xmlDocGetRootElement(d)->name), "root");
  xmlFreeDoc(d);
}

TEST_F(NanoFTP, TheIOLayersCallbacksReadAFile) {
  FakeFtp peer;
  peer.data = "<?xml version=\"1.0\"?><root>" + std::string(3000, 'g') + "</root>";
  const std::string url = "ftp://" + peer.base() + "/doc.xml";
  ASSERT_EQ(1, xmlIOFTPMatch(url.c_str()));
  void *ctx = xmlIOFTPOpen(url.c_str());
  ASSERT_NE(ctx, nullptr);
  char buf[7];
  EXPECT_EQ(-1, xmlIOFTPRead(ctx, nullptr, 7));
  EXPECT_EQ(-1, xmlIOFTPRead(ctx, buf, -1));
  std::string got;
  int n;
  while ((n = xmlIOFTPRead(ctx, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(0, n);
  EXPECT_EQ(peer.data, got);
  EXPECT_EQ(0, xmlIOFTPClose(ctx));

  // Ending a transfer early: the data connection closes, the control connection stays for the close.
  void *early = xmlNanoFTPOpen(url.c_str());
  ASSERT_NE(early, nullptr);
  ASSERT_EQ(7, xmlNanoFTPRead(early, buf, sizeof buf));
  EXPECT_EQ(0, xmlNanoFTPCloseConnection(early));
  EXPECT_EQ(-1, xmlNanoFTPCloseConnection(nullptr));
  xmlNanoFTPClose(early);
  bool retrieved = false;
  for (const std::string &c : peer.seen()) retrieved |= c == "RETR doc.xml" || c == "RETR /doc.xml";
  EXPECT_TRUE(retrieved);
}

}  // namespace

namespace {

// Sends the text again and again, every pause_ms, until the peer hangs up or the text was sent times
// times; true when every copy went out.
bool send_repeatedly(int c, const std::string &text, long times, int pause_ms) {
  for (long i = 0; i < times; i++) {
    if (send(c, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) return false;
    if (pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
  }
  return true;
}

// A greeting that never ends (lines without end, a line without end, a trickle within each wait) is
// given up on: the client hangs up long before the server has sent it all.
TEST_F(NanoFTP, EndlessRepliesAreGivenUp) {
  quorle::nano::set_timeout_ms_for_tests(300);
  struct Case {
    const char *name, *head, *piece;
    long times;
    int pause_ms;
  } cases[] = {
      {"lines", "220-welcome\r\n", "220-more welcome\r\n", 4000000, 0},
      {"one line", "220-", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 1000000, 0},
      {"trickle", "220-slow\r\n", "2", 20000, 2},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::atomic<bool> all_sent{false};
    {
      Server server([&](int c, int) {
        net_peer::send_text(c, k.head);
        all_sent = send_repeatedly(c, k.piece, k.times, k.pause_ms);
      });
      EXPECT_EQ(xmlNanoFTPConnectTo("127.0.0.1", server.port()), nullptr);
    }
    EXPECT_FALSE(all_sent);
  }
}

// A server as RFC 959 describes one, answering LIST with the Unix "ls -l" form; its 150 and 226 replies
// arrive together after the data, as they may on the wire. The listing is read whole, and the control
// connection goes on serving commands.
TEST_F(NanoFTP, UnixListingFromAStandardServer) {
  const std::string listing =
      "total 20\r\n"
      "drwxr-xr-x    2 1000     1000         4096 Dec 27 10:15 docs\r\n"
      "-rw-r--r--    1 1000     1000        12345 Jan 05  2025 notes.txt\r\n"
      "lrwxrwxrwx    1 0        0               7 Nov 12 08:00 latest -> current\r\n"
      "-rw-r--r--.   1 ftp      ftp      3221225472 Feb 29  2024 big image.iso\r\n";
  std::atomic<int> lists{0};
  Server server([&](int c, int) {
    net_peer::send_text(c, "220-FTP server ready.\r\n220 Service ready for new user.\r\n");
    int data_listen = -1, data = -1;
    for (;;) {
      std::string line = net_peer::read_until(c, "\r\n");
      if (line.size() < 2) break;
      std::string verb = line.substr(0, line.find_first_of(" \r"));
      if (verb == "USER") net_peer::send_text(c, "331 Please specify the password.\r\n");
      else if (verb == "PASS") net_peer::send_text(c, "230 Login successful.\r\n");
      else if (verb == "CWD") net_peer::send_text(c, "250 Directory successfully changed.\r\n");
      else if (verb == "PASV") {
        int port;
        if (data_listen >= 0) close(data_listen);
        data_listen = net_peer::listen_local(&port);
        net_peer::send_text(c, "227 Entering Passive Mode (127,0,0,1," + std::to_string(port >> 8) + "," +
                                   std::to_string(port & 255) + ").\r\n");
        data = net_peer::accept_within(data_listen, 2000);
      } else if (verb == "LIST") {
        lists++;
        net_peer::send_text(data, listing);
        close(data);
        data = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        net_peer::send_text(c, "150 Here comes the directory listing.\r\n226 Directory send OK.\r\n");
      } else if (verb == "QUIT") {
        net_peer::send_text(c, "221 Goodbye.\r\n");
        break;
      } else {
        net_peer::send_text(c, "502 Command not implemented.\r\n");
      }
    }
    if (data >= 0) close(data);
    if (data_listen >= 0) close(data_listen);
  });
  void *c = xmlNanoFTPConnectTo("127.0.0.1", server.port());
  ASSERT_NE(c, nullptr);
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    std::vector<Entry> got;
    EXPECT_EQ(xmlNanoFTPList(c, collect, &got, nullptr), 0);
    EXPECT_EQ(got, (std::vector<Entry>{
                       {"docs", "drwxr-xr-x", "1000", "1000", "Dec", 4096, 2, 0, 27, 10, 15},
                       {"notes.txt", "-rw-r--r--", "1000", "1000", "Jan", 12345, 1, 2025, 5, 0, 0},
                       {"latest -> current", "lrwxrwxrwx", "0", "0", "Nov", 7, 1, 0, 12, 8, 0},
                       {"big image.iso", "-rw-r--r--", "ftp", "ftp", "Feb", 3221225472u, 1, 2024, 29, 0, 0}}));
  }
  EXPECT_EQ(xmlNanoFTPCwd(c, "/pub"), 1);
  xmlNanoFTPClose(c);
  EXPECT_EQ(lists, 2);
}

}  // namespace
