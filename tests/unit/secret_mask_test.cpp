// Secrets never leave the library in failure details, error fields or log lines: the API key,
// a proxy's credentials, any user:password of an address; and header values cannot be injected
// through the transport's settings.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "orvane/site/Call.h"
#include "orvane/site/ClientOptions.h"
#include "orvane/site/SiteClient.h"
#include "orvane/site/internal/CurlTransport.h"
#include "orvane/site/testing/FakeTransport.h"
#include "request_manager_harness.h"
#include "transport/SecretMask.h"

namespace orvane::site::testkit {
namespace {

std::string masked(std::string text, const std::vector<std::string>& secrets = {}) {
  transport::maskSecrets(text, secrets);
  transport::maskUrlCredentials(text);
  return text;
}

// Every text an application may show or log: the description and each userInfo value.
std::string everyField(const Error& error) {
  std::string all = error.localizedDescription;
  for (const auto& [name, value] : error.userInfo) all += "\n" + name + "=" + value;
  return all;
}

TEST(SecretMask, AddressCredentialsAndProxyPartsAreMasked) {
  EXPECT_EQ(masked("Unsupported proxy scheme for 'ftp://alice:PASSWORD@127.0.0.1:9'"),
            "Unsupported proxy scheme for 'ftp://***@127.0.0.1:9'");
  EXPECT_EQ(masked("a http://u:p@[::1]:3128/x and socks5h://bob@h:1 and https://plain.example/"),
            "a http://***@[::1]:3128/x and socks5h://***@h:1 and https://plain.example/");
  EXPECT_EQ(masked("no address here: user:pw@host"), "no address here: user:pw@host");

  // Without a scheme, or with a "/" in the password, only the setting itself can find them.
  const auto secrets = transport::proxySecrets("alice:PA%2FSS@proxy.example:3128");
  EXPECT_EQ(masked("proxy alice:PA%2FSS@proxy.example:3128 refused", secrets), "proxy *** refused");
  EXPECT_EQ(masked("bad password PA/SS for alice", secrets), "bad password *** for alice");
  EXPECT_EQ(masked("bad password PA%2FSS", secrets), "bad password ***");
  EXPECT_TRUE(transport::proxySecrets("").empty());
}

// An error reply without its code still hands on its description, so that is masked too.
TEST(SecretMask, AnIncompleteErrorEnvelopeShowsNoKey) {
  ManagerCall refused("SECRETKEY");
  refused.start();
  refused.transport->reply(403, R"({"returnDesc":"key SECRETKEY is invalid"})");
  ASSERT_TRUE(refused.only().error);
  EXPECT_EQ(refused.only().error->userInfo.at("returnDesc"), "key *** is invalid");
}

// A key as configured, and how the service may echo it back.
struct EchoedKey {
  const char* configured;
  const char* echoed;
};

class EchoedKeyTest : public ::testing::TestWithParam<EchoedKey> {};

TEST_P(EchoedKeyTest, IsMaskedInEveryFormOnBothKindsOfCall) {
  const EchoedKey& c = GetParam();
  const std::string body =
      std::string(R"({"returnCode":"010001","returnDesc":"key )") + c.echoed + R"( is not valid"})";

  ManagerCall refused(c.configured);
  refused.start();
  refused.transport->reply(403, body);
  ASSERT_TRUE(refused.only().error);
  EXPECT_EQ(refused.only().error->userInfo.at("returnDesc"), "key *** is not valid");

  auto transport = std::make_shared<FakeTransport>();
  SiteClient client(ClientOptions().setApiKey(c.configured).setTransport(transport));
  auto call = client.timezone(TimezoneRequest(Coordinate(1, 2), 1700000000, "en"));
  transport->runPosted();
  transport->reply(403, body);
  transport->runPosted();
  const auto result = call.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().userInfo.at("returnDesc"), "key *** is not valid");
  EXPECT_EQ(everyField(result.error()).find(c.echoed), std::string::npos);
  transport->dropPending();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, EchoedKeyTest,
    ::testing::Values(EchoedKey{"B64Key%2Babc%2Fdef%3D%3D", "B64Key+abc/def=="},
                      EchoedKey{"B64Key%2Babc%2Fdef%3D%3D", "B64Key%2babc%2fdef%3d%3d"},
                      EchoedKey{"B64Key+abc/def", "B64Key%2Babc%2Fdef"},
                      EchoedKey{"B64Key+abc/def", "B64Key%2babc%2fdef"}));

TEST(SecretMask, UserAgentWithLineBreakOrNulIsRefused) {
  for (const std::string& agent : {std::string("app\r\nX-Injected: yes"), std::string("app\nX: y"),
                                   std::string("app\r"), std::string("app\0tail", 8)}) {
    CurlTransportOptions options;
    options.userAgent = agent;
    EXPECT_THROW(CurlTransport{options}, std::invalid_argument);
  }
  CurlTransportOptions fine;
  fine.userAgent = "app/1.0 (tab\there; utf-8 \xC3\xA9)";
  EXPECT_NO_THROW(CurlTransport{fine});
}

}  // namespace
}  // namespace orvane::site::testkit
