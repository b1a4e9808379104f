/*
 * Turns toast XML into desktop notifications on the session bus and opens a toast's link when it
 * is clicked. XmlDocument::load picks the link and texts out of the XML, ToastNotification::from
 * copies them, and ToastNotifier::show sends them with a blocking call. show asks for the signal
 * subscription before it sends and afterwards files the returned id with its link in the
 * process-wide ActivationTracker. The tracker's signal handler later looks that id up, so mutex_
 * guards the maps that both sides use.
 */
#include "webshell/linux/toast.hpp"

#include <gio/gio.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "webshell/linux/glib_owned.hpp"

namespace webshell::desktop {

namespace {

struct DocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

struct ParserDeleter {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};
using ParserPtr = std::unique_ptr<xmlParserCtxt, ParserDeleter>;

// xmlNodeGetContent returns a new string that the caller must free, hence the copy. It joins the
// text of nested elements: a text element with "a" and then a child holding "c" gives "ac".
std::string node_text(xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

bool named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Visits a node before its children and the children before the next sibling, so texts come out in
// document order at whatever depth they sit. load relies on that order to tell title from body.
void collect_texts(xmlNode* node, std::vector<std::string>& texts) {
  for (xmlNode* child = node; child != nullptr; child = child->next) {
    if (named(child, "text")) texts.push_back(node_text(child));
    collect_texts(child->children, texts);
  }
}

// Shown notifications and the links they open, until the service says each
// one closed. Activation runs from the bus's own thread.
class ActivationTracker {
 public:
  static ActivationTracker& get() {
    static ActivationTracker tracker;
    return tracker;
  }

  // Subscribes once, from the main loop's own thread: signals are delivered
  // in the context current at subscription, and the workers run no loop.
  void watch(GDBusConnection* bus) {
    // Check and flags share one lock, so when several workers arrive together one schedules the
    // subscription and the others go straight to waiting.
    std::unique_lock lock(mutex_);
    if (subscribed_) return;
    if (!subscribing_) {
      subscribing_ = true;
      bus_ = bus;
      // The caller's reference lasts only as long as show, while the subscription needs the
      // connection for longer, so the tracker takes its own.
      g_object_ref(bus_);
      g_main_context_invoke(nullptr, &ActivationTracker::subscribe, this);
    }
    // Waiting releases mutex_, which subscribe needs to set the flag. After five seconds without
    // it the caller goes on and sends its notification anyway; a later call waits again but does
    // not schedule a second subscription.
    subscribed_changed_.wait_for(lock, std::chrono::seconds(5), [this] { return subscribed_; });
  }

  void remember(guint32 id, std::string link) {
    std::lock_guard lock(mutex_);
    // insert_or_assign reports true only for a new id, so an id that comes back gets the new link
    // but no second place in order_. With 64 ids tracked, a 65th pushes out the first.
    if (links_.insert_or_assign(id, std::move(link)).second) order_.push_back(id);
    // A server that never reports closed notifications must not make the map
    // grow for the life of the program: the oldest go first.
    while (order_.size() > kMaxTracked) forget(order_.front());
  }

  static constexpr std::size_t kMaxTracked = 64;

 private:
  // With the lock held.
  void forget(guint32 id) {
    // The id is taken by value because remember passes order_.front(), an element that the last
    // erase destroys. For an unknown id the erases do nothing.
    links_.erase(id);
    tokens_.erase(id);
    std::erase(order_, id);
  }

  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                        GVariant* parameters, gpointer self) {
    // The type checks below come before g_variant_get because it requires a format that matches
    // the value; a signal with other arguments is ignored.
    auto* tracker = static_cast<ActivationTracker*>(self);
    if (g_strcmp0(signal, "ActivationToken") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      // Sent just before ActionInvoked: the compositor's leave to raise a
      // window for this click.
      guint32 id = 0;
      const gchar* token = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &token);
      std::lock_guard lock(tracker->mutex_);
      // Tokens are kept just for ids with a remembered link, which holds tokens_ to the same bound
      // as links_. The assignment copies the string, which is borrowed from the signal's
      // parameters.
      if (tracker->links_.contains(id)) tracker->tokens_[id] = token;
    } else if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      guint32 id = 0;
      const gchar* action = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &action);
      if (g_strcmp0(action, "default") != 0) return;
      // Link and token are copied out under the lock and the launch follows after its release, so
      // a slow launch does not block workers in watch or remember.
      std::string link, token;
      {
        std::lock_guard lock(tracker->mutex_);
        auto found = tracker->links_.find(id);
        if (found == tracker->links_.end()) return;
        link = found->second;
        if (auto given = tracker->tokens_.find(id); given != tracker->tokens_.end()) token = given->second;
      }
      // Protocol activation: the link's scheme handler (this program) starts
      // with the link as its only argument, and with the click's token in its
      // environment, which the launch hands over to the running window.
      const auto context = glib::ObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
      if (!token.empty()) {
        g_app_launch_context_setenv(context.get(), "XDG_ACTIVATION_TOKEN", token.c_str());
        g_app_launch_context_setenv(context.get(), "DESKTOP_STARTUP_ID", token.c_str());
      }
      g_app_info_launch_default_for_uri(link.c_str(), context.get(), nullptr);
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 id = 0, reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      std::lock_guard lock(tracker->mutex_);
      tracker->forget(id);
    }
  }

  static gboolean subscribe(gpointer self) {
    auto* tracker = static_cast<ActivationTracker*>(self);
    g_dbus_connection_signal_subscribe(tracker->bus_, nullptr, "org.freedesktop.Notifications", nullptr,
                                       "/org/freedesktop/Notifications", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                       &ActivationTracker::on_signal, tracker, nullptr);
    {
      std::lock_guard lock(tracker->mutex_);
      tracker->subscribed_ = true;
    }
    tracker->subscribed_changed_.notify_all();
    return G_SOURCE_REMOVE;
  }

  std::mutex mutex_;
  std::condition_variable subscribed_changed_;
  GDBusConnection* bus_ = nullptr;  // kept for the life of the process
  // subscribing_ turns true when the subscription is scheduled, subscribed_ when it is in place;
  // neither goes back to false.
  bool subscribing_ = false;
  bool subscribed_ = false;
  std::map<guint32, std::string> links_;
  std::map<guint32, std::string> tokens_;
  std::deque<guint32> order_;  // ids in the order shown, oldest first
};

std::string error_text(const glib::ErrorOut& error, const char* fallback) {
  std::string text = error.message(fallback);
  if (error) text += " (code " + std::to_string(error.code()) + ")";
  return text;
}

// Without an answer within five seconds the service counts as not reading markup, and show then
// sends the body unescaped.
bool supports_body_markup(GDBusConnection* bus) {
  const glib::VariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr));
  if (!reply) return false;
  GVariantIter* raw_iter = nullptr;
  const gchar* capability = nullptr;
  bool markup = false;
  g_variant_get(reply.get(), "(as)", &raw_iter);
  const glib::VariantIterPtr iter(raw_iter);
  while (g_variant_iter_loop(iter.get(), "&s", &capability)) {
    if (g_strcmp0(capability, "body-markup") == 0) markup = true;
  }
  return markup;
}

}  // namespace

Result<XmlDocument> XmlDocument::load(const std::string& xml) {
  ParserPtr parser(xmlNewParserCtxt());
  if (!parser) return make_error("the XML parser could not be created");
  // Without a recover option, text that is not well-formed yields no document. NONET forbids
  // network fetches, and NOERROR and NOWARNING stop libxml2 from printing what is returned to the
  // caller here. The given encoding overrides one declared in the text.
  DocPtr doc(xmlCtxtReadMemory(parser.get(), xml.data(), static_cast<int>(xml.size()), "toast.xml", "UTF-8",
                               XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) {
    // The error belongs to the parser context, so its message is copied while parser still lives.
    // libxml2 ends messages with a newline, which is trimmed to keep the result on one line.
    const xmlError* error = xmlCtxtGetLastError(parser.get());
    std::string message = error != nullptr && error->message != nullptr ? error->message : "malformed XML";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    const int code = error != nullptr ? error->code : 0;
    return make_error("The XML document could not be loaded: " + message + " (line " +
                      std::to_string(error != nullptr ? error->line : 0) + ", code " + std::to_string(code) + ")");
  }
  xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr || !named(root, "toast")) return make_error("The XML document has no toast element");
  XmlDocument document;
  if (xmlChar* launch = xmlGetProp(root, reinterpret_cast<const xmlChar*>("launch")); launch != nullptr) {
    document.launch = reinterpret_cast<const char*>(launch);
    xmlFree(launch);
  }
  std::vector<std::string> texts;
  collect_texts(root->children, texts);
  // Missing texts are no error: title or body just stays empty. A third text and later ones are
  // ignored.
  if (!texts.empty()) document.title = texts[0];
  if (texts.size() > 1) document.body = texts[1];
  return document;
}

Result<ToastNotification> ToastNotification::from(const XmlDocument& document) {
  return ToastNotification{document.launch, document.title, document.body};
}

Result<ToastNotifier> ToastNotifier::for_application(const std::string& identifier) {
  glib::ErrorOut error;
  // The shared connection stays alive inside GIO.
  const auto bus = glib::ObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) return make_error("The notification service is not available: " + error_text(error, "no bus"));
  ToastNotifier notifier;
  notifier.identifier_ = identifier;
  return notifier;
}

Result<void> ToastNotifier::show(const ToastNotification& toast) const {
  glib::ErrorOut bus_error;
  const auto owned_bus =
      glib::ObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, bus_error.out()));
  if (!owned_bus) {
    return make_error("The notification service is not available: " + error_text(bus_error, "no bus"));
  }
  GDBusConnection* bus = owned_bus.get();
  // Comes before Notify so that the handler is normally listening by the time the user can click.
  ActivationTracker::get().watch(bus);

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // The list alternates action keys and labels. on_signal reacts to the key "default", so the two
  // must stay the same.
  if (!toast.launch.empty()) {  // a plain notice opens nothing
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(identifier_.c_str()));
  g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string("email.arrived"));

  // The title is always plain text; a service that reads markup in the body
  // gets it escaped, so the body shows exactly as given too.
  std::string body = toast.body;
  if (supports_body_markup(bus)) {
    // For example, "a < b" is sent as "a &lt; b", which the service turns back into the given
    // text.
    const glib::CharPtr escaped(g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size())));
    body = escaped.get();
  }
  glib::ErrorOut error;
  // 0U asks for a new notification rather than replacing one, and -1 leaves the expiry to the
  // service. g_variant_new consumes both builders, so they need no clearing. The call waits at
  // most ten seconds and does not start a service that is not running.
  const glib::VariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", identifier_.c_str(), 0U, "", toast.title.c_str(), body.c_str(), &actions, &hints,
                    -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, error.out()));
  if (!reply) return make_error("The notification could not be shown: " + error_text(error, "no answer"));
  guint32 id = 0;
  g_variant_get(reply.get(), "(u)", &id);
  if (!toast.launch.empty()) ActivationTracker::get().remember(id, toast.launch);
  return success();
}

}  // namespace webshell::desktop
