#pragma once
// What the X server knows of a window, and what a window manager does to it.
// GUI tests run on xcb under Xvfb, which has no window manager.

#include <QByteArray>
#include <QGuiApplication>
#include <QRect>
#include <QString>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace zemlar::testkit {

inline xcb_connection_t *X11Connection()
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

inline xcb_atom_t X11Atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The raw value of a window property as stored on the server.
inline QByteArray X11Property(QWidget *window, const char *property)
{
    xcb_connection_t *c = X11Connection();
    if (!c)
        return {};
    const xcb_atom_t atom = X11Atom(c, property);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window->winId()), atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    QByteArray value;
    if (reply)
        value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

// The title a window manager shows in the window's title bar.
inline QString X11WindowTitle(QWidget *window)
{
    return QString::fromUtf8(X11Property(window, "_NET_WM_NAME"));
}

// The title bar's close button: the window manager asks the client to close
// the window (WM_DELETE_WINDOW of WM_PROTOCOLS).
inline bool SendWindowManagerClose(QWidget *window)
{
    xcb_connection_t *c = X11Connection();
    if (!c)
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = X11Atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = X11Atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(c);
    return true;
}

// The user maximises or restores the window through the window manager: it
// records the state in the window's _NET_WM_STATE and gives the window the
// size it chose.
inline bool SetWindowManagerMaximized(QWidget *window, bool maximized, const QRect &geometry)
{
    xcb_connection_t *c = X11Connection();
    if (!c)
        return false;
    const xcb_window_t w = xcb_window_t(window->winId());
    const xcb_atom_t atoms[] = {X11Atom(c, "_NET_WM_STATE_MAXIMIZED_VERT"), X11Atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, X11Atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        maximized ? 2 : 0, atoms);
    const uint32_t values[] = {uint32_t(geometry.x()), uint32_t(geometry.y()), uint32_t(geometry.width()),
                               uint32_t(geometry.height())};
    xcb_configure_window(c, w,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(c);
    return true;
}

} // namespace zemlar::testkit
