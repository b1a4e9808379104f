// The update feed: the request address for this build and the reading of the
// feed's JSON answer into the update it offers, if any.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "webshell/core/result.hpp"
#include "webshell/services/updater/platform.hpp"

namespace webshell::updater {

struct Update {
  std::string version;              // offered version, leading "v"s dropped
  std::string current_version;      // the running version it was compared with
  std::optional<std::string> date;  // `pub_date`, RFC 3339, as the feed wrote it
  std::optional<std::string> body;  // `notes`
  nlohmann::json raw_json;          // the whole answer
  std::string download_url;
  std::string signature;  // base64 of the minisign signature file
};

// Fills {{target}}, {{arch}}, {{current_version}} and {{bundle_type}}, each in
// its plain and its percent-encoded spelling.
std::string request_url(std::string_view endpoint, const Platform& platform, std::string_view current_version);

// RFC 3339 date-time: "2024-02-29T12:00:00Z", fractions and numeric offsets allowed.
bool is_rfc3339_date_time(std::string_view text);

// Reads a 2xx answer body. Null when the offered version is not newer.
Result<std::optional<Update>> read_feed_answer(std::string_view body, const Platform& platform,
                                               std::string_view current_version);

}  // namespace webshell::updater
