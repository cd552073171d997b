#include "X11WindowStates.hpp"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstring>
#include <string_view>

namespace corvane {
namespace {

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
  xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t found = reply->atom;
  std::free(reply);
  return found;
}

// A client message to the root window, as EWMH asks for changes of a mapped window.
void sendToRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type, std::uint32_t d0,
                std::uint32_t d1, std::uint32_t d2) {
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  event.data.data32[0] = d0;
  event.data.data32[1] = d1;
  event.data.data32[2] = d2;
  event.data.data32[3] = 1;  // a normal application
  xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
}

}  // namespace

bool askForDesktopWidgetStates(QWindow& window, bool above) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return false;
  xcb_connection_t* connection = x11->connection();
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
  if (screen == nullptr) return false;
  const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
  const xcb_atom_t skipTaskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  const xcb_atom_t skipPager = atom(connection, "_NET_WM_STATE_SKIP_PAGER");
  const xcb_atom_t sticky = atom(connection, "_NET_WM_STATE_STICKY");
  const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
  const xcb_atom_t aboveOthers = atom(connection, "_NET_WM_STATE_ABOVE");
  const xcb_atom_t belowOthers = atom(connection, "_NET_WM_STATE_BELOW");
  constexpr std::uint32_t remove = 0;
  constexpr std::uint32_t add = 1;
  sendToRoot(connection, screen->root, id, state, remove, above ? belowOthers : aboveOthers, 0);
  sendToRoot(connection, screen->root, id, state, add, above ? aboveOthers : belowOthers, 0);
  sendToRoot(connection, screen->root, id, state, add, skipTaskbar, skipPager);
  sendToRoot(connection, screen->root, id, state, add, sticky, 0);
  // Every workspace.
  sendToRoot(connection, screen->root, id, desktop, 0xFFFFFFFFu, 0, 0);
  xcb_flush(connection);
  return true;
}

}  // namespace corvane
