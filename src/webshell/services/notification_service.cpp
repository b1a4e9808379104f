/*
 * Answers the page's notification calls with fixed replies: no handler reads the arguments, the
 * app or the service, so the operation's name alone decides the outcome. The table in operations()
 * ties names to a handful of handlers, several names sharing one. Each handler settles the call
 * through its responder before returning.
 */
#include "webshell/services/notification_service.hpp"

namespace webshell {

namespace {

using Self = NotificationService;

// A JSON true here, the text "granted" in granted_state: the page gets a different type from each,
// so the two cannot be exchanged in the table.
void granted_flag(Self&, App&, const std::string&, const Invocation& call) { call.responder.resolve(true); }
void granted_state(Self&, App&, const std::string&, const Invocation& call) { call.responder.resolve("granted"); }
// Lists that are always empty here: nothing is shown through this service.
void empty_list(Self&, App&, const std::string&, const Invocation& call) { call.responder.resolve(Json::array()); }
// Removing what does not exist succeeds and changes nothing.
void nothing_to_remove(Self&, App&, const std::string&, const Invocation& call) { call.responder.resolve(nullptr); }
// Showing, channels, action types and listeners: the desktop shell shows
// its toasts through send_link_notification instead.
void shown_elsewhere(Self&, App&, const std::string& operation, const Invocation& call) {
  // The name goes into the text because several operations share this handler; `show`, for
  // example, gives "notification|show is not available on this platform; ...".
  call.responder.reject("notification|" + operation +
                        " is not available on this platform; desktop notifications are shown with "
                        "send_link_notification");
}

}  // namespace

std::span<const Operation<NotificationService>> NotificationService::operations() {
  // Static, because the returned span only points at the entries and must stay valid after the
  // function returns.
  static constexpr Operation<Self> table[] = {
      {"batch", &shown_elsewhere, InDefaultSet::Yes},
      {"cancel", &nothing_to_remove, InDefaultSet::Yes},
      {"check_permissions", &granted_state, InDefaultSet::Yes},
      {"create_channel", &shown_elsewhere, InDefaultSet::Yes},
      {"delete_channel", &shown_elsewhere, InDefaultSet::Yes},
      {"get_active", &empty_list, InDefaultSet::Yes},
      {"get_pending", &empty_list, InDefaultSet::Yes},
      {"is_permission_granted", &granted_flag, InDefaultSet::Yes},
      {"list_channels", &empty_list, InDefaultSet::Yes},
      {"notify", &shown_elsewhere, InDefaultSet::Yes},
      {"permission_state", &granted_state, InDefaultSet::Yes},
      {"register_action_types", &shown_elsewhere, InDefaultSet::Yes},
      {"register_listener", &shown_elsewhere, InDefaultSet::Yes},
      {"remove_active", &nothing_to_remove, InDefaultSet::Yes},
      {"request_permission", &granted_state, InDefaultSet::Yes},
      {"show", &shown_elsewhere, InDefaultSet::Yes},
  };
  return table;
}

}  // namespace webshell
