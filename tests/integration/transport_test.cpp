// The facade's calls over libcurl to the stand-in: where replies arrive, what is sent, whom the
// transport trusts and which proxy it uses.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "orvane/site/internal/CurlTransport.h"
#include "orvane/site/internal/SiteRequestManager.h"
#include "orvane/site/standin/standin_server.h"
#include "support/LocalProcess.h"
#include "support/LogCapture.h"
#include "support/StandinClient.h"
#include "transport/CaBundle.h"

namespace orvane::site::testkit {
namespace {

constexpr const char* kPath = "mapApi/v1/siteService/geocode";
constexpr const char* kKey = standin::StandinOptions::kDemoKey;
constexpr auto kCallBound = std::chrono::seconds(20);

struct CallResult {
  std::optional<Error> error;
  std::optional<std::string> body;
  std::string threadName;
  bool onLibraryThread = false;
  int callbacks = 0;
};

// Runs one attempt of a geocode POST to `host` and waits for its callback.
CallResult call(const std::string& host, std::shared_ptr<HttpTransport> transport,
                const std::string& key) {
  auto manager = SiteRequestManager::create(host, kPath, nullptr);
  manager->setTransport(std::move(transport));
  manager->setParams(std::map<std::string, std::string>{{"key", key}});
  manager->setMode(RequestMode::post);
  manager->setHeaderValue("Content-Type", "application/json");
  manager->setHeaderValue("Accept", "application/json");
  manager->setBodyData(std::string(R"({"address":"Paris"})"));
  manager->setMaxRetry(0);
  auto result = std::make_shared<CallResult>();
  auto done = std::make_shared<std::promise<void>>();
  manager->build([result, done](std::optional<Error> error, std::optional<std::string> body) {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    result->threadName = name;
    result->onLibraryThread = CurlTransport::isLibraryThread();
    result->error = std::move(error);
    result->body = std::move(body);
    if (++result->callbacks == 1) done->set_value();
  });
  EXPECT_EQ(done->get_future().wait_for(kCallBound), std::future_status::ready);
  return *result;
}

// A stand-in that also accepts the key "ab+c d", which a query must carry percent-encoded.
class TransportIntegration : public ::testing::Test {
 protected:
  static standin::StandinOptions options() {
    standin::StandinOptions options;
    options.apiKeys.push_back("ab+c d");
    return options;
  }
  void SetUp() override { server_.start(); }
  standin::StandinServer server_{options()};
};

TEST_F(TransportIntegration, ReplyArrivesOnTheLibraryThreadAndTheKeyShowsInNoLog) {
  LogCapture log;
  CallResult result = call(server_.host(), transportTrusting(server_), "ab%2Bc+d");
  ASSERT_EQ(result.callbacks, 1);
  EXPECT_FALSE(result.error) << result.error->localizedDescription;
  ASSERT_TRUE(result.body);
  EXPECT_NE(result.body->find("\"name\":\"Paris\""), std::string::npos) << *result.body;
  EXPECT_TRUE(result.onLibraryThread);
  EXPECT_EQ(result.threadName, "orvane-site-ser");

  ASSERT_EQ(server_.counters().requests, 1);
  const standin::ReceivedRequest request = *server_.lastRequest();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, std::string("/") + kPath + "?key=ab%2Bc+d");
  EXPECT_EQ(request.body, R"({"address":"Paris"})");
  EXPECT_EQ(request.header("content-type"), "application/json");
  EXPECT_EQ(request.header("accept"), "application/json");
  EXPECT_FALSE(request.header("expect"));
  EXPECT_EQ(log.count("?key=***"), 1u);
  EXPECT_EQ(log.count("ab%2Bc+d"), 0u);
}

TEST_F(TransportIntegration, CaFileIsAddedToTheSystemStore) {
  CurlTransportOptions options;
  options.caInfoFile = server_.caFile().string();
  EXPECT_TRUE(call(server_.host(), std::make_shared<CurlTransport>(options), kKey).body);

  // libcurl with OpenSSL would replace its default CA file with ours: the system's is kept first.
  std::ostringstream system;
  system << std::ifstream("/etc/ssl/certs/ca-certificates.crt").rdbuf();
  options.caInfoFile.clear();
  options.caInfoPem = server_.certificate().caPem();
  const std::string trusted = transport::trustedCertificatesPem(options);
  EXPECT_EQ(trusted.compare(0, system.str().size(), system.str()), 0);
  EXPECT_NE(trusted.find(options.caInfoPem), std::string::npos);

  CurlTransportOptions missing;
  missing.caInfoFile = server_.caFile().string() + ".missing";
  EXPECT_THROW(CurlTransport{missing}, std::invalid_argument);
}

// Whatever libcurl says about a proxy, its credentials reach neither the error nor any log line.
TEST_F(TransportIntegration, ProxyComesOnlyFromTheOption_AndItsCredentialsNeverShow) {
  const std::string deadPort = std::to_string(unusedLocalPort());
  const std::string deadProxy = "http://127.0.0.1:" + deadPort;
  const char* variables[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"};
  for (const char* name : variables) setenv(name, deadProxy.c_str(), 1);
  CallResult direct = call(server_.host(), transportTrusting(server_), kKey);
  for (const char* name : variables) unsetenv(name);
  EXPECT_TRUE(direct.body);

  const char* const kProxies[] = {
      "ftp://alice:PASSWORD@127.0.0.1:9",  // libcurl quotes an unsupported proxy whole
      "http://alice:PASSWORD@127.0.0.1:",  // nothing listens
      "socks5h://alice:PASS%57ORD@127.0.0.1:", "alice:PASSWORD@127.0.0.1:",
      "unknown://alice:PASSWORD@[::1",
  };
  for (std::string proxy : kProxies) {
    if (proxy.back() == ':') proxy += deadPort;
    LogCapture log;
    CurlTransportOptions options;
    options.caInfoPem = server_.certificate().caPem();
    options.proxy = proxy;
    const CallResult result = call(server_.host(), std::make_shared<CurlTransport>(options), kKey);
    ASSERT_TRUE(result.error) << proxy;
    EXPECT_EQ(result.error->domain, "OrvaneSite.TransportError");
    std::string shown = result.error->localizedDescription;
    for (const auto& [name, value] : result.error->userInfo) shown += "\n" + value;
    for (const std::string& line : log.lines()) shown += "\n" + line;
    for (const char* secret : {"PASSWORD", "PASS%57ORD", "alice:"}) {
      EXPECT_EQ(shown.find(secret), std::string::npos) << proxy << " shows " << secret << ":\n"
                                                       << shown;
    }
    EXPECT_NE(result.error->userInfo.at("detail"), "") << proxy;
  }
  EXPECT_EQ(server_.counters().requests, 1);  // the direct call's only
}

}  // namespace
}  // namespace orvane::site::testkit
