#pragma once

// The X server the start-up benchmark's windows are shown on: when a started
// program's first window is mapped and first drawn into (DAMAGE).

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace lxe::bench {

using Clock = std::chrono::steady_clock;

// The window the benchmark waits for: the editor's size.
inline constexpr int kWindowWidth = 470;
inline constexpr int kWindowHeight = 352;
inline constexpr auto kMapTimeout = std::chrono::seconds(20);

inline double milliseconds(Clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

// When a started program's window reached the screen, milliseconds from exec.
struct WindowTimes {
    double mapped = 0.0;  // its first top-level window mapped
    double painted = 0.0; // the first drawing into that window (its first frame)
};

// The X server the windows are shown on, watching its root window for new
// top-level windows and each new window for drawing into it (DAMAGE).
class WindowWatcher {
public:
    WindowWatcher()
        : connection_(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
        if (xcb_connection_has_error(connection_.get())) {
            throw std::runtime_error("cannot connect to the X server named by DISPLAY");
        }
        const xcb_setup_t* setup = xcb_get_setup(connection_.get());
        root_ = xcb_setup_roots_iterator(setup).data->root;
        vendor_.assign(xcb_setup_vendor(setup),
                       static_cast<std::size_t>(xcb_setup_vendor_length(setup)));
        vendor_ += " " + std::to_string(setup->release_number);
        const xcb_query_extension_reply_t* damage =
            xcb_get_extension_data(connection_.get(), &xcb_damage_id);
        if (damage == nullptr || !damage->present) {
            throw std::runtime_error("the X server has no DAMAGE extension");
        }
        damageNotify_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(connection_.get(),
                                            xcb_damage_query_version(connection_.get(),
                                                                     XCB_DAMAGE_MAJOR_VERSION,
                                                                     XCB_DAMAGE_MINOR_VERSION),
                                            nullptr));
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_.get(), root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_.get());
    }

    const std::string& vendor() const { return vendor_; }

    // When the child's first top-level window, which must be the editor's
    // size, was mapped and first drawn into; nullopt if the child ended
    // first, took too long, or mapped a window of another size (a message
    // box, say). onMapped runs as soon as the map is seen, while the child
    // still runs (to read its peak memory at that moment).
    std::optional<WindowTimes> watch(Clock::time_point started,
                                     const std::function<bool()>& hasEnded,
                                     const std::function<void()>& onMapped = {}) {
        // Events of earlier runs: a round trip first, so that all have arrived.
        roundTrip();
        while (auto event = pollEvent()) {
        }
        sizes_.clear();
        std::optional<xcb_window_t> shown;
        WindowTimes times;
        const int fd = xcb_get_file_descriptor(connection_.get());
        for (bool ended = false; !ended && Clock::now() - started < kMapTimeout;) {
            // A child that ended may have drawn its window just before: a
            // round trip brings in the events sent until then, looked at once more.
            ended = hasEnded();
            if (ended) {
                roundTrip();
            }
            while (auto event = pollEvent()) {
                const double now = milliseconds(Clock::now() - started);
                const int type = event->response_type & 0x7f;
                if (type == damageNotify_) {
                    const auto* damage =
                        reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
                    if (shown && damage->drawable == *shown) {
                        times.painted = now;
                        return times;
                    }
                } else if (type == XCB_CREATE_NOTIFY) {
                    // The size of each new top-level window from its creation and later
                    // changes (it may be gone by the time it could be asked), and
                    // any drawing into it from now on.
                    const auto* create =
                        reinterpret_cast<const xcb_create_notify_event_t*>(event.get());
                    sizes_[create->window] = {create->width, create->height};
                    xcb_damage_create(connection_.get(), xcb_generate_id(connection_.get()),
                                      create->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    xcb_flush(connection_.get());
                } else if (type == XCB_CONFIGURE_NOTIFY) {
                    const auto* configure =
                        reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
                    sizes_[configure->window] = {configure->width, configure->height};
                } else if (type == XCB_MAP_NOTIFY && !shown) {
                    const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
                    if (map->event != root_ || map->override_redirect) {
                        continue;
                    }
                    const auto size = sizes_.find(map->window);
                    if (size == sizes_.end() ||
                        size->second != std::pair<int, int>(kWindowWidth, kWindowHeight)) {
                        return std::nullopt;
                    }
                    shown = map->window;
                    times.mapped = now;
                    if (onMapped) {
                        onMapped();
                    }
                }
            }
            if (xcb_connection_has_error(connection_.get())) {
                return std::nullopt;
            }
            pollfd wait{fd, POLLIN, 0};
            ::poll(&wait, 1, 50);
        }
        return std::nullopt;
    }

private:
    void roundTrip() {
        free(xcb_get_input_focus_reply(connection_.get(), xcb_get_input_focus(connection_.get()),
                                       nullptr));
    }

    std::unique_ptr<xcb_generic_event_t, decltype(&free)> pollEvent() {
        return {xcb_poll_for_event(connection_.get()), &free};
    }

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
    xcb_window_t root_ = 0;
    int damageNotify_ = -1;
    std::string vendor_;
    std::map<xcb_window_t, std::pair<int, int>> sizes_;
};

} // namespace lxe::bench
