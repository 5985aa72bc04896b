// window-probe: how long an X window leaves its event loop's work undone. It sends the window
// _NET_WM_PING messages, one after the other, and times each answer: a Qt window (and any
// window that takes part in the desktop's ping protocol) answers from its event loop, so a
// ping waits exactly as long as the loop is busy elsewhere, drawing for instance. A window
// manager asks the same question to grey out a window that does not respond.
//
//   window-probe [--interval=MS] WINDOW-ID
//
// Pings go out every MS milliseconds (default 20) after the last answer. On SIGTERM or SIGINT
// it prints
//   window-probe: N pings, answers median M ms, p99 P ms, longest L ms
// where 99 of 100 answers came within P ms, L counts a ping still unanswered at the end, and
// ends with status 0; 1 when the X server cannot be reached or the window never answers its
// first ping within 10 s.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string_view>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;
volatile std::sig_atomic_t stopped = 0;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

} // namespace

int main(int argc, char** argv) {
    int interval = 20;
    xcb_window_t window = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--interval=")) {
            interval = std::atoi(argv[i] + 11);
        } else {
            window = static_cast<xcb_window_t>(std::strtoul(argv[i], nullptr, 0));
        }
    }
    if (window == 0 || interval <= 0) {
        std::fprintf(stderr, "usage: window-probe [--interval=MS] WINDOW-ID\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = [](int) { stopped = 1; };
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "window-probe: cannot reach the X server\n");
        return 1;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_window_t root = screens.data->root;
    // The answer goes to the root window, to whoever listens there for structure events (Qt
    // sends it for those, the desktop's specification names substructure ones: both).
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t protocols = Atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t ping = Atom(connection, "_NET_WM_PING");

    std::vector<double> answers;
    std::uint32_t sequence = 0;
    bool waiting = false;
    Clock::time_point sent;
    Clock::time_point next = Clock::now();
    const int fd = xcb_get_file_descriptor(connection);
    while (stopped == 0 && xcb_connection_has_error(connection) == 0) {
        const auto now = Clock::now();
        if (!waiting && now >= next) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = protocols;
            message.data.data32[0] = ping;
            message.data.data32[1] = ++sequence; // the timestamp field: comes back as it went
            message.data.data32[2] = window;
            xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&message));
            xcb_flush(connection);
            sent = Clock::now();
            waiting = true;
        }
        if (waiting && answers.empty() && now - sent > std::chrono::seconds(10)) {
            std::fprintf(stderr, "window-probe: window 0x%x does not answer pings\n", window);
            return 1;
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                const auto* reply = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (reply->window == root && reply->data.data32[0] == ping &&
                    reply->data.data32[1] == sequence && waiting) {
                    answers.push_back(Milliseconds(Clock::now() - sent));
                    waiting = false;
                    next = Clock::now() + std::chrono::milliseconds(interval);
                }
            }
            std::free(event);
        }
        pollfd entry{fd, POLLIN, 0};
        poll(&entry, 1, waiting ? 5 : interval);
    }
    double longest = answers.empty() ? 0 : *std::max_element(answers.begin(), answers.end());
    if (waiting) {
        longest = std::max(longest, Milliseconds(Clock::now() - sent));
    }
    std::vector<double> sorted = answers;
    std::sort(sorted.begin(), sorted.end());
    // By the nearest rank: the shortest answer that at least that share of the answers do not
    // exceed.
    const auto rank = [&](double share) {
        if (sorted.empty()) {
            return 0.0;
        }
        const auto ceil =
            static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
        return sorted[std::clamp<std::size_t>(ceil, 1, sorted.size()) - 1];
    };
    std::printf("window-probe: %zu pings, answers median %.1f ms, p99 %.1f ms, longest %.1f ms\n",
                answers.size(), rank(0.5), rank(0.99), longest);
    xcb_disconnect(connection);
    return 0;
}
