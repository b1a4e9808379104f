#include "webshell/services/notification_service.hpp"

#include <set>

namespace webshell {

namespace {

// Lists that are always empty here: nothing is shown through this service.
const std::set<std::string, std::less<>> kEmptyLists{"get_active", "get_pending", "list_channels"};
// Removing what does not exist succeeds and changes nothing.
const std::set<std::string, std::less<>> kNothingToRemove{"cancel", "remove_active"};

}  // namespace

void NotificationService::invoke(App& /*app*/, const std::string& operation, const Invocation& call) {
  if (operation == "is_permission_granted") return call.responder.resolve(true);
  if (operation == "request_permission" || operation == "permission_state" || operation == "check_permissions") {
    return call.responder.resolve("granted");
  }
  if (kEmptyLists.contains(operation)) return call.responder.resolve(Json::array());
  if (kNothingToRemove.contains(operation)) return call.responder.resolve(nullptr);
  // Showing, channels, action types and listeners: the desktop shell shows
  // its toasts through send_link_notification instead.
  call.responder.reject("notification|" + operation +
                        " is not available on this platform; desktop notifications are shown with "
                        "send_link_notification");
}

ServiceCatalogue NotificationService::catalogue() {
  return [] {
    const std::vector<std::string> operations = {"batch",
                                                 "cancel",
                                                 "check_permissions",
                                                 "create_channel",
                                                 "delete_channel",
                                                 "get_active",
                                                 "get_pending",
                                                 "is_permission_granted",
                                                 "list_channels",
                                                 "notify",
                                                 "permission_state",
                                                 "register_action_types",
                                                 "register_listener",
                                                 "remove_active",
                                                 "request_permission",
                                                 "show"};
    return service_catalogue("notification", operations, operations);
  }();
}

}  // namespace webshell
