// The updater service over its engine: a feed on 127.0.0.1, keys made by
// minisign for the test, and an installer script that records its arguments.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "loopback_server.hpp"
#include "service_fixture.hpp"
#include "test_support.hpp"

namespace {

using nlohmann::json;
using servicetest::PrivateHome;
using servicetest::ServiceApp;
using servicetest::value_of;
using updater_test::CannedResponse;
namespace fs = std::filesystem;

constexpr const char* kFeedPath = "/api/v1/updates/{{target}}/{{arch}}/{{current_version}}";

// Ceilings, not expected times: on a busy machine the installer and the service's threads come late.
bool wait_for_file(const fs::path& path) {
  for (int i = 0; i < 15000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return fs::exists(path);
}

// The lines of the installer's record once it has written `count` of them (or what it holds at the ceiling).
std::vector<std::string> wait_for_lines(const fs::path& path, std::size_t count) {
  std::vector<std::string> lines;
  for (int i = 0; i < 15000; ++i) {
    if (fs::exists(path)) lines = updater_test::lines_of(servicetest::read_file(path));
    if (lines.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return lines;
}

class UpdaterWiring : public testing::Test {
 protected:
  UpdaterWiring()
      : server_([this](const updater_test::RecordedRequest& request) {
          if (request.target == "/package") return CannedResponse::text(200, package_, "application/octet-stream");
          if (request.target.starts_with("/api/v1/updates/")) return CannedResponse::text(feed_status_, feed_);
          return CannedResponse::text(404, "");
        }) {
    fs::create_directories(installers());
    ServiceAppOptions options;
    options.updater.program_args = std::vector<std::string>{"--hidden"};
    options.updater.temp_root = installers();
    options.edit_manifest = [this](webshell::Manifest& manifest) {
      manifest.services["updater"]["endpoints"] = json::array({server_.url(kFeedPath)});
      manifest.services["updater"]["pubkey"] = key_.public_key_base64();
    };
    app_ = std::make_unique<ServiceApp>(std::move(options));
  }

  using ServiceAppOptions = servicetest::ServiceAppOptions;

  fs::path installers() const { return home_.root() / "installers"; }
  fs::path record() const { return home_.root() / "installer-arguments.txt"; }

  // An installer that writes the arguments it was started with, one per line.
  std::string recording_installer() const { return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record().string() + "'\n"; }

  // Serves `package` with a feed that offers 1.0.1, signed by `signer` as
  // the release `signed_as`.
  void offer(const std::string& package, const updater_test::SigningKey& signer,
             const std::string& signed_as = "1.0.1") {
    package_ = package;
    const fs::path signed_file = home_.root() / "signed.bin";
    updater_test::write_file(signed_file, package);
    feed_status_ = 200;
    feed_ = json{{"version", "v1.0.1"},
                 {"notes", "Faster search"},
                 {"pub_date", "2026-03-01T10:00:00Z"},
                 {"url", server_.url("/package")},
                 {"signature",
                  updater_test::to_base64(signer.sign(signed_file, false, updater_test::release_comment(signed_as)))}}
                .dump();
  }

  json check() { return value_of(*app_->call("updater|check")); }

  // Starts an install; once the installer runs the program is ending, so
  // the call stays unanswered and the exit is what to wait for.
  std::shared_ptr<fake::Answer> start_install(const std::string& command, const json& rid) {
    auto answer = std::make_shared<fake::Answer>();
    app_->app().dispatch(fake::call(command, {{"rid", rid}}, answer));
    // Until the call is answered, or the program was told to exit and the call parked.
    const auto settled = [&] {
      std::lock_guard lock(answer->mutex);
      return answer->ok.has_value() || (!app_->recorded().exits.empty() && answer->parked);
    };
    for (int i = 0; i < 15000 && !settled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return answer;
  }

  // The progress events the calling window heard.
  std::vector<json> progress_events() const {
    const std::string prefix = std::string("main:emit:") + webshell::kDownloadProgressEvent + ":";
    std::vector<json> events;
    for (const auto& entry : app_->backend().log->snapshot()) {
      if (entry.starts_with(prefix)) events.push_back(json::parse(entry.substr(prefix.size())));
    }
    return events;
  }

  PrivateHome home_;
  updater_test::SigningKey key_;
  int feed_status_ = 204;
  std::string feed_;
  std::string package_;
  updater_test::LoopbackServer server_;
  std::unique_ptr<ServiceApp> app_;
};

TEST_F(UpdaterWiring, NoContentMeansNoUpdate) {
  EXPECT_EQ(check(), nullptr);
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].target, "/api/v1/updates/linux/x86_64/1.0.0");
  EXPECT_EQ(requests[0].headers.at("accept"), "application/json");
}

TEST_F(UpdaterWiring, CheckAnswersThePagesRecord) {
  offer(recording_installer(), key_);
  const json record = check();
  ASSERT_TRUE(record.is_object()) << record;
  EXPECT_TRUE(record["rid"].is_number_unsigned());
  EXPECT_EQ(record["version"], "1.0.1");
  EXPECT_EQ(record["currentVersion"], "1.0.0");
  EXPECT_EQ(record["date"], "2026-03-01T10:00:00Z");
  EXPECT_EQ(record["body"], "Faster search");
  EXPECT_EQ(record["rawJson"], json::parse(feed_));
}

TEST_F(UpdaterWiring, AFailingFeedRejectsTheCheck) {
  feed_status_ = 500;
  const auto answer = app_->call("updater|check");
  EXPECT_EQ(servicetest::describe(*answer), "rejected with the update feed answered with status 500");
}

TEST_F(UpdaterWiring, AGoodSignatureStartsTheInstallerAndEndsWithZero) {
  offer(recording_installer(), key_);
  const json rid = check()["rid"];
  const auto answer = start_install("updater|download_and_install", rid);
  EXPECT_EQ(app_->recorded().exits, std::vector<int>{0});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(answer->ok.has_value()) << "the page is not told, so it cannot restart the old version meanwhile";
  EXPECT_TRUE(answer->parked) << "the page's promise is kept pending, as the binding says, not settled";

  ASSERT_TRUE(wait_for_file(record())) << "the installer did not run";
  EXPECT_EQ(wait_for_lines(record(), 3), (std::vector<std::string>{"--passive", "--update", "--hidden"}));

  const auto events = progress_events();
  ASSERT_FALSE(events.empty());
  std::uint64_t sum = 0;
  for (const auto& event : events) {
    EXPECT_EQ(event["rid"], rid);
    EXPECT_EQ(event["contentLength"], package_.size());
    sum += event["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(sum, package_.size());
  EXPECT_EQ(events.back()["downloaded"], package_.size());
}

TEST_F(UpdaterWiring, ASignatureOfAnotherKeyStopsTheInstallAndKeepsRunning) {
  const updater_test::SigningKey other;
  offer(recording_installer(), other);
  const json rid = check()["rid"];
  const auto answer = app_->call("updater|download_and_install", {{"rid", rid}});
  ASSERT_EQ(answer->ok, std::optional<bool>(false));
  EXPECT_NE(answer->payload.find("the update was not installed"), std::string::npos) << answer->payload;
  EXPECT_TRUE(app_->recorded().exits.empty());
  EXPECT_TRUE(fs::is_empty(installers())) << "nothing was written to run";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(record()));
  // The service is free again: a later try can be made.
  EXPECT_EQ(app_->call("updater|download", {{"rid", rid}})->ok, std::optional<bool>(true));
}

TEST_F(UpdaterWiring, AnOlderPackageSignedWithTheRightKeyIsNotInstalled) {
  offer(recording_installer(), key_, "0.9.0");
  const json found = check();
  EXPECT_EQ(found["version"], "1.0.1") << "the feed claims a newer version";
  const auto answer = app_->call("updater|download_and_install", {{"rid", found["rid"]}});
  ASSERT_EQ(answer->ok, std::optional<bool>(false));
  EXPECT_NE(answer->payload.find("signed as version 0.9.0, but the feed offers 1.0.1"), std::string::npos)
      << answer->payload;
  EXPECT_TRUE(app_->recorded().exits.empty());
  EXPECT_TRUE(fs::is_empty(installers())) << "nothing was written to run";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(record()));
}

TEST_F(UpdaterWiring, DownloadThenInstallInTwoSteps) {
  offer(recording_installer(), key_);
  const json rid = check()["rid"];
  EXPECT_EQ(servicetest::describe(*app_->call("updater|install", {{"rid", rid}})),
            "rejected with the update has not been downloaded yet");
  ASSERT_EQ(app_->call("updater|download", {{"rid", rid}})->ok, std::optional<bool>(true));
  EXPECT_TRUE(app_->recorded().exits.empty()) << "downloading alone runs nothing";
  const auto answer = start_install("updater|install", rid);
  EXPECT_EQ(app_->recorded().exits, std::vector<int>{0}) << servicetest::describe(*answer);
  EXPECT_TRUE(wait_for_file(record()));
  EXPECT_FALSE(answer->ok.has_value());
  EXPECT_TRUE(answer->parked);
}

TEST_F(UpdaterWiring, OnlyTheLatestOfferCanBeInstalled) {
  offer(recording_installer(), key_);
  const json first = check()["rid"];
  const json second = check()["rid"];
  EXPECT_NE(first, second);
  const auto stale = app_->call("updater|download_and_install", {{"rid", first}});
  EXPECT_NE(stale->payload.find("no longer offered"), std::string::npos) << stale->payload;
  const auto missing = app_->call("updater|download_and_install", json::object());
  EXPECT_NE(missing->payload.find("invalid args `rid`"), std::string::npos) << missing->payload;
  EXPECT_TRUE(app_->recorded().exits.empty());
}

TEST(UpdaterSettings, AManifestWithoutAFeedAnswersWithThatError) {
  PrivateHome home;
  servicetest::ServiceAppOptions options;
  options.edit_manifest = [](webshell::Manifest& manifest) { manifest.services.erase("updater"); };
  ServiceApp app(std::move(options));
  EXPECT_EQ(servicetest::describe(*app.call("updater|check")), "rejected with the updater is not configured");
}

}  // namespace
