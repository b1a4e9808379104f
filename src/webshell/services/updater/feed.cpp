/*
 * Prepares the request to an update feed and judges the feed's answer. request_url fills the
 * placeholders of an endpoint; read_feed_answer parses the body, checks version, notes and date,
 * chooses a package, checks its address and compares versions last. The outcome is an error, an
 * empty optional when nothing newer is offered, or an Update. Helpers pass errors up as results,
 * and the first one found ends the reading.
 */
#include "webshell/services/updater/feed.hpp"

#include <curl/curl.h>

#include <array>
#include <memory>
#include <utility>

#include "webshell/services/updater/curl_library.hpp"
#include "webshell/services/updater/version.hpp"

namespace webshell::updater {
namespace {

using nlohmann::json;

// The search goes on behind the inserted text, so a value that contains the pattern is not
// expanded again: "a" to "aa" turns "ba" into "baa". `from` must not be empty, or the loop would
// not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// --- RFC 3339 -----------------------------------------------------------

class Cursor {
 public:
  // Holds only a view, so the text must outlive the cursor.
  explicit Cursor(std::string_view text) : text_(text) {}

  // On failure the position stays put, but `out` may hold a partial number: "2x" read as two
  // digits leaves 2. The subtraction cannot wrap, since at_ never passes the end. Callers ask for
  // two or four digits, which fit an int.
  bool digits(std::size_t count, int& out) {
    if (text_.size() - at_ < count) return false;
    out = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[at_ + i];
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    at_ += count;
    return true;
  }
  // A number outside the range has already been consumed when this returns false, so callers must
  // give up rather than try another reading.
  bool digits_in(std::size_t count, int low, int high, int& out) {
    return digits(count, out) && out >= low && out <= high;
  }
  bool literal(char c) {
    return accept([c](char x) { return x == c; });
  }
  bool one_of(std::string_view set) {
    return accept([set](char x) { return set.find(x) != std::string_view::npos; });
  }
  bool at_digit() const { return at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9'; }
  void skip_digits() {
    while (at_digit()) ++at_;
  }
  bool done() const { return at_ == text_.size(); }

 private:
  // Moves on only when the character matches. That lets a caller test for an optional part, such
  // as the fraction's dot, and then try something else at the same place.
  template <class Pred>
  bool accept(Pred pred) {
    if (at_ < text_.size() && pred(text_[at_])) {
      ++at_;
      return true;
    }
    return false;
  }
  std::string_view text_;
  std::size_t at_ = 0;
};

// The month must be 1 to 12, as it indexes the array. February has 29 days in 2024 and 2000, but
// 28 in 1900.
int days_in_month(int year, int month) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// --- the answer -----------------------------------------------------------

const json* field(const json& object, const char* name) {
  // A JSON null counts as absent. The pointer leads into `object` and is good only while that
  // value is unchanged.
  const auto it = object.find(name);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Has three outcomes: an error for a value of another type, an empty optional for an absent or
// null field, otherwise the text, which may be empty.
Result<std::optional<std::string>> optional_string(const json& object, const char* name) {
  const json* value = field(object, name);
  if (!value) return std::optional<std::string>{};
  if (!value->is_string()) return make_error(std::string("the ") + name + " field is not a string");
  return std::optional<std::string>(value->get<std::string>());
}

// Only parses the address; nothing is fetched. It needs libcurl, so a library that cannot be
// loaded fails the whole reading of the feed.
Result<void> check_url(const std::string& url) {
  std::string load_error;
  const detail::CurlLibrary* library = detail::curl(&load_error);
  if (library == nullptr) return make_error(load_error);
  const std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(library->url(), library->url_cleanup);
  if (!parsed) return make_error("out of memory reading the package address");
  // With no flags set, libcurl does not guess a scheme, so an address without one is refused.
  if (const CURLUcode code = library->url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); code != CURLUE_OK) {
    return make_error("the url field \"" + url + "\" is not a URL: " + library->url_strerror(code));
  }
  return success();
}

struct Package {
  std::string url;
  std::string signature;
};

// The outer result tells whether the field is well formed, the inner optional whether it is there;
// hence the two checks and the double dereference. An answer lacking both fields is reported for
// its url.
Result<Package> flat_package(const json& answer) {
  auto url = optional_string(answer, "url");
  if (!url) return url.error();
  if (!*url) return make_error("the url field is not set");
  auto signature = optional_string(answer, "signature");
  if (!signature) return signature.error();
  if (!*signature) return make_error("the signature field is not set");
  return Package{std::move(**url), std::move(**signature)};
}

Result<Package> platform_package(const json& entry, const std::string& key) {
  if (!entry.is_object()) return make_error("the platforms entry " + key + " is not an object");
  auto package = flat_package(entry);
  if (!package) return make_error("the platforms entry " + key + ": " + package.message());
  return package;
}

// A url at the top level wins, and `platforms` is then not looked at. Otherwise the platform's
// keys are tried in order and the first one present decides: with keys a and b and a feed that
// holds only b, b is taken; with neither, the error ends "(tried a, b)".
Result<Package> choose_package(const json& answer, const Platform& platform) {
  const json* platforms = field(answer, "platforms");
  if (!platforms || field(answer, "url")) return flat_package(answer);
  if (!platforms->is_object()) return make_error("the platforms field is not an object");
  // Entries for other platforms are checked too, so one malformed entry fails the whole answer.
  for (const auto& [key, entry] : platforms->items()) {
    if (auto checked = platform_package(entry, key); !checked) return checked.error();
  }
  std::string tried;
  for (const auto& key : platform.keys) {
    if (const auto it = platforms->find(key); it != platforms->end()) return platform_package(*it, key);
    tried += (tried.empty() ? "" : ", ") + key;
  }
  return make_error("the update feed offers no package for this platform (tried " + tried + ")");
}

}  // namespace

std::string request_url(std::string_view endpoint, const Platform& platform, std::string_view current_version) {
  // A named local because `values` keeps only a view of it.
  const std::string bundle_type =
      platform.installer_kind ? std::string(installer_kind_name(*platform.installer_kind)) : "unknown";
  const std::array<std::pair<std::string_view, std::string_view>, 4> values{{
      {"target", platform.target},
      {"arch", platform.arch},
      {"current_version", current_version},
      {"bundle_type", bundle_type},
  }};
  std::string url(endpoint);
  for (const auto& [name, value] : values) {
    // Braces may stand in the endpoint plainly or percent-encoded, so both spellings are replaced.
    // With target "linux" and arch "x86_64", "/{{target}}/%7B%7Barch%7D%7D" becomes
    // "/linux/x86_64".
    replace_all(url, "{{" + std::string(name) + "}}", value);
    replace_all(url, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  return url;
}

// Accepts "2024-02-29T12:00:00Z" and "2024-02-29t12:00:00.5+02:00"; refuses
// "2023-02-29T12:00:00Z", as that February has 28 days, and a space in place of the T.
bool is_rfc3339_date_time(std::string_view text) {
  Cursor in(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The order matters: && evaluates left to right, so the month is known to be 1 to 12 before
  // days_in_month uses it. Seconds further down may reach 60, for a leap second.
  if (!in.digits(4, year) || !in.literal('-') || !in.digits_in(2, 1, 12, month) || !in.literal('-') ||
      !in.digits_in(2, 1, days_in_month(year, month), day)) {
    return false;
  }
  // ABNF literals are case-insensitive, so "t" and "z" are the same as "T" and "Z".
  if (!in.one_of("Tt") || !in.digits_in(2, 0, 23, hour) || !in.literal(':') || !in.digits_in(2, 0, 59, minute) ||
      !in.literal(':') || !in.digits_in(2, 0, 60, second)) {
    return false;
  }
  if (in.literal('.')) {
    // A dot must be followed by at least one digit; there is no upper limit on their number.
    if (!in.at_digit()) return false;
    in.skip_digits();
  }
  // Without a Z, a signed offset such as "+02:00" is required.
  if (!in.one_of("Zz")) {
    int offset_hour = 0, offset_minute = 0;
    if (!in.one_of("+-") || !in.digits_in(2, 0, 23, offset_hour) || !in.literal(':') ||
        !in.digits_in(2, 0, 59, offset_minute)) {
      return false;
    }
  }
  // Anything left over makes the text invalid.
  return in.done();
}

Result<std::optional<Update>> read_feed_answer(std::string_view body, const Platform& platform,
                                               std::string_view current_version) {
  // With exceptions off, a syntax error comes back as a discarded value, which the next line
  // tests.
  json answer = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (answer.is_discarded()) return make_error("the update feed's answer is not JSON");
  if (!answer.is_object()) return make_error("the update feed's answer is not a JSON object");

  const json* version_field = field(answer, "version");
  // "name" stands in when "version" is absent or null, not when it has the wrong type.
  if (!version_field) version_field = field(answer, "name");
  if (!version_field) return make_error("the update feed's answer has no version");
  if (!version_field->is_string()) return make_error("the version field is not a string");
  auto offered = Version::parse(version_field->get<std::string>());
  if (!offered) return offered.error();
  auto running = Version::parse(current_version);
  if (!running) return make_error("the running version: " + running.message());

  auto notes = optional_string(answer, "notes");
  if (!notes) return notes.error();
  auto date = optional_string(answer, "pub_date");
  if (!date) return date.error();
  if (*date && !is_rfc3339_date_time(**date)) {
    return make_error("the pub_date field \"" + **date + "\" is not an RFC 3339 date-time");
  }

  // The package is chosen before the versions are compared, so a feed without
  // a package for this platform is reported whatever version it offers.
  auto package = choose_package(answer, platform);
  if (!package) return package.error();
  if (auto url = check_url(package->url); !url) return url.error();

  // An equal or older version is no update: 1.4.0 offered to a running 1.4.0 gives the empty
  // optional.
  if (*offered <= *running) return std::optional<Update>{};
  // The package holds its own copies of url and signature, so moving `answer` away does not affect
  // them. version_field points into `answer` and must not be used from here on.
  return std::optional<Update>(Update{offered->to_string(), std::string(current_version), std::move(*date),
                                      std::move(*notes), std::move(answer), std::move(package->url),
                                      std::move(package->signature)});
}

}  // namespace webshell::updater
