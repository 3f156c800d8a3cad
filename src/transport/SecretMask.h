#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::site::transport {

/// Replaces every occurrence of each text of `secrets` in `text`, from byte `from` on, with
/// "***". Longer secrets are masked before shorter ones; empty ones are skipped.
void maskSecrets(std::string& text, const std::vector<std::string>& secrets, std::size_t from = 0);

/// Appends the first `limit` bytes of `text` to `out`, each occurrence of a text of `secrets`
/// that starts within them replaced by "***" (whole, even where it runs past `limit`).
void appendMasked(std::string& out, std::string_view text, std::size_t limit,
                  const std::vector<std::string>& secrets);

/// Masks the user part of every URL in `text`: "scheme://user:password@host" becomes
/// "scheme://***@host". A URL without "@" before its path is left as it is.
void maskUrlCredentials(std::string& text);

/// Every form an API key can take in text that comes back: as given, percent-decoded, and
/// percent-encoded (of either) with upper- or lower-case hex digits. Longest first, no repeats.
std::vector<std::string> keySecrets(const std::string& key);

/// The parts of a proxy setting that must never be shown: the whole setting, its
/// "user:password" part and its password, each also percent-decoded. Longest first.
std::vector<std::string> proxySecrets(const std::string& proxy);

}  // namespace orvane::site::transport
