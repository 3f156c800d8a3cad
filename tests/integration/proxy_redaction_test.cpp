// Over libcurl itself: whatever libcurl says about a proxy, its credentials reach neither the
// error the application gets nor any log line.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "orvane/site/internal/CurlTransport.h"
#include "orvane/site/internal/SiteRequestManager.h"
#include "support/LocalProcess.h"
#include "support/LogCapture.h"

namespace orvane::site::testing {
namespace {

std::optional<Error> callThroughProxy(const std::string& proxy) {
  CurlTransportOptions options;
  options.proxy = proxy;
  auto manager = SiteRequestManager::create("127.0.0.1:" + std::to_string(unusedLocalPort()),
                                            "mapApi/v1/siteService/geocode", nullptr);
  manager->setTransport(std::make_shared<CurlTransport>(options));
  manager->setParams(std::map<std::string, std::string>{{"key", "KEY"}});
  manager->setMaxRetry(0);
  auto outcome = std::make_shared<std::promise<std::optional<Error>>>();
  auto got = outcome->get_future();
  manager->build([outcome](std::optional<Error> error, std::optional<std::string>) {
    outcome->set_value(std::move(error));
  });
  EXPECT_EQ(got.wait_for(std::chrono::seconds(20)), std::future_status::ready) << proxy;
  return got.get();
}

TEST(ProxyRedaction, CredentialsOfEveryKindOfProxyNeverShow) {
  const std::string deadPort = std::to_string(unusedLocalPort());
  const char* const kProxies[] = {
      "ftp://alice:PASSWORD@127.0.0.1:9",  // libcurl quotes an unsupported proxy whole
      "http://alice:PASSWORD@127.0.0.1:",  // nothing listens
      "socks5h://alice:PASS%57ORD@127.0.0.1:", "alice:PASSWORD@127.0.0.1:",
      "unknown://alice:PASSWORD@[::1",
  };
  for (std::string proxy : kProxies) {
    if (proxy.back() == ':') proxy += deadPort;
    LogCapture log;
    const std::optional<Error> error = callThroughProxy(proxy);
    ASSERT_TRUE(error) << proxy;
    EXPECT_EQ(error->domain, "OrvaneSite.TransportError");
    std::string shown = error->localizedDescription;
    for (const auto& [name, value] : error->userInfo) shown += "\n" + value;
    for (const std::string& line : log.lines()) shown += "\n" + line;
    for (const char* secret : {"PASSWORD", "PASS%57ORD", "alice:"}) {
      EXPECT_EQ(shown.find(secret), std::string::npos) << proxy << " shows " << secret << ":\n"
                                                       << shown;
    }
    EXPECT_NE(error->userInfo.at("detail"), "") << proxy;
  }
}

}  // namespace
}  // namespace orvane::site::testing
