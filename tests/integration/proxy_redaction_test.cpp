// Over libcurl itself: whatever libcurl says about a proxy, its credentials reach neither the
// error the application gets nor any log line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "orvane/site/Call.h"
#include "orvane/site/CallObserver.h"
#include "orvane/site/ClientOptions.h"
#include "orvane/site/SiteClient.h"
#include "orvane/site/TransportErrorCode.h"

#include "orvane/site/internal/CurlTransport.h"
#include "orvane/site/internal/SiteRequestManager.h"
#include "support/LocalHttpsServer.h"
#include "support/LocalProcess.h"
#include "support/LogCapture.h"

namespace orvane::site::testing {
namespace {

using namespace std::chrono_literals;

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

// A real proxy (tinyproxy) that asks for a user and password, on a port of its own.
class AuthenticatingProxy {
 public:
  AuthenticatingProxy() {
    dir_ = std::filesystem::path(::testing::TempDir()) / ("proxy-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    port_ = unusedLocalPort();
    std::ofstream(dir_ / "tinyproxy.conf")
        << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
        << "LogLevel Critical\nBasicAuth alice secret\n";
    std::vector<std::string> args{"/usr/bin/tinyproxy", "-d", "-c",
                                  (dir_ / "tinyproxy.conf").string()};
    pid_ = spawnQuietly(std::move(args));
    started_ = pid_ != 0;
    // Up once it holds its port: a second listener on it then fails.
    for (int i = 0; started_ && i < 2000 && !localPortAcceptsConnections(port_); ++i) {
      std::this_thread::sleep_for(10ms);
    }
  }
  ~AuthenticatingProxy() {
    if (started_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(dir_);
  }
  AuthenticatingProxy(const AuthenticatingProxy&) = delete;
  AuthenticatingProxy& operator=(const AuthenticatingProxy&) = delete;

  int port() const { return port_; }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = 0;
  int port_ = 0;
  bool started_ = false;
};

class AttemptCounter final : public CallObserver {
 public:
  void onCallStart(const CallStart&) override {}
  void onAttempt(const Attempt&) override { ++attempts; }
  void onCallEnd(const CallEnd&) override {}
  std::atomic<int> attempts{0};
};

}  // namespace
}  // namespace orvane::site::testing
