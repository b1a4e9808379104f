// Verification time of a signed package and download speed from a loopback
// server, for bench/updater. Prints figures; it asserts nothing.
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "loopback_server.hpp"
#include "webshell/services/updater/updater.hpp"

namespace {

using Clock = std::chrono::steady_clock;
// Each figure is the best of this many rounds, which leaves out rounds slowed by other work on the
// machine.
constexpr int kRounds = 3;

// A file that cannot be opened gives an empty string rather than an error; the caller meets it
// only as empty content.
std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string base64_of_file(const char* path) {
  // The engine takes keys and signatures as the feed carries them: base64 of the file.
  const std::string data = read_file(path);
  // The encoded length counts the terminating NUL: 3 bytes of input need 5 characters, of which 4
  // remain after the pop below.
  std::string out(sodium_base64_ENCODED_LEN(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s PACKAGE PUBLIC_KEY PREHASHED_SIG LEGACY_SIG\n", argv[0]);
    return 2;
  }
  const std::string package_text = read_file(argv[1]);
  // The package is held both as bytes, for the verification, and as text, for the server's
  // response body.
  const webshell::updater::Bytes package(package_text.begin(), package_text.end());
  const auto key = webshell::updater::PublicKey::from_base64_file(base64_of_file(argv[2]));
  if (!key) {
    std::fprintf(stderr, "%s\n", key.message().c_str());
    return 1;
  }
  // Decimal megabytes: a package of 50,000,000 bytes verified in 0.25 s prints 250.0 ms and 200.0
  // MB/s.
  const double megabytes = static_cast<double>(package.size()) / 1e6;

  const std::pair<const char*, const char*> signatures[] = {{"prehashed", argv[3]}, {"legacy", argv[4]}};
  for (const auto& [kind, path] : signatures) {
    const std::string signature = base64_of_file(path);
    // A starting value far above any expected round, so the first round replaces it.
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
      const auto start = Clock::now();
      const auto verified = webshell::updater::verify_signature(package, signature, *key);
      // The clock is read before the result is looked at, so reporting a failure never counts
      // towards the time.
      best = std::min(best, seconds_since(start));
      if (!verified) {
        std::fprintf(stderr, "%s signature: %s\n", kind, verified.message().c_str());
        return 1;
      }
    }
    const std::string label = std::string("engine verify (") + kind + ")";
    std::printf("%-28s %8.1f ms  %8.1f MB/s\n", label.c_str(), best * 1e3, megabytes / best);
  }

  // Shared and immutable, so every round's response can refer to the same text instead of building
  // it again.
  const auto body = std::make_shared<const std::string>(package_text);
  const updater_test::LoopbackServer server([&](const updater_test::RecordedRequest&) {
    return updater_test::CannedResponse{200, body, "application/octet-stream", {}};
  });
  // Only the address is filled in; the other fields keep their defaults. The null last argument of
  // the download leaves out an optional parameter.
  webshell::updater::Update update;
  update.download_url = server.url("/package");
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    const auto downloaded = webshell::updater::download(webshell::updater::Config{}, update, nullptr);
    best = std::min(best, seconds_since(start));
    // The speed is worked out from the package's size, so a body of another length would make the
    // figure meaningless. The conditional below tells the two failures apart: a result that holds
    // a body had the wrong size, otherwise the download's own message is printed.
    if (!downloaded || (*downloaded)->size() != package.size()) {
      std::fprintf(stderr, "download: %s\n", downloaded ? "short body" : downloaded.message().c_str());
      return 1;
    }
  }
  std::printf("%-28s %8.1f ms  %8.1f MB/s  (%.0f bytes/s)\n", "engine download (loopback)", best * 1e3,
              megabytes / best, static_cast<double>(package.size()) / best);
  return 0;
}
