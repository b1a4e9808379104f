// The web context and the app:// scheme that serves the embedded assets.
#include <memory>

#include "webshell/gtk/backend_types.hpp"

namespace webshell::gtk {

namespace {
// The web process of a large mailbox with a message open lives well below
// this; the thresholds leave it alone then and act when it grows past them.
constexpr guint kMemoryLimitMiB = 1024;
constexpr double kConservativeShare = 0.25;
constexpr double kStrictShare = 0.5;
constexpr double kPressurePollSeconds = 5.0;
}  // namespace

WebKitWebContext* GtkBackend::context() {
  if (context_) return context_.get();
  // The engine's own memory watch: above the thresholds it drops its caches
  // and collects garbage sooner than its defaults (sized for a browser with
  // many tabs) would. Settings for the network process apply to the ones
  // started after this call, so they come before the data manager.
  std::unique_ptr<WebKitMemoryPressureSettings, decltype(&webkit_memory_pressure_settings_free)> pressure(
      webkit_memory_pressure_settings_new(), &webkit_memory_pressure_settings_free);
  webkit_memory_pressure_settings_set_memory_limit(pressure.get(), kMemoryLimitMiB);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure.get(), kConservativeShare);
  webkit_memory_pressure_settings_set_strict_threshold(pressure.get(), kStrictShare);
  webkit_memory_pressure_settings_set_poll_interval(pressure.get(), kPressurePollSeconds);
  webkit_website_data_manager_set_memory_pressure_settings(pressure.get());
  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", options_.data_dir.c_str(), "base-cache-directory", options_.cache_dir.c_str(), nullptr));
  context_ = GObjectPtr<WebKitWebContext>::adopt(
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                                      "memory-pressure-settings", pressure.get(), nullptr)));
  // One page from embedded files, never navigated away from: the browser's
  // caches of resources and of whole pages hold only copies of what it has.
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context_.get(), "app", &GtkBackend::serve, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  return context_.get();
}

void GtkBackend::serve(WebKitURISchemeRequest* request, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  AssetResponse response{404, "text/plain", "Not found"};
  const std::string_view text = uri != nullptr ? uri : "";
  constexpr std::string_view prefix = "app://localhost/";
  if (text.starts_with(prefix) && backend->manifest_ != nullptr && backend->manifest_->assets) {
    response = serve_asset(*backend->manifest_->assets, text.substr(prefix.size() - 1));
  }
  auto bytes = g_bytes_new(response.body.data(), response.body.size());
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  auto reply = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
  webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status),
                                        response.status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(reply.get(), response.mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", response.mime.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

}  // namespace webshell::gtk
