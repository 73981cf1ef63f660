// Start-up: to the seven frames on the wire, and to the first frame on the
// screen.
#include "parts.h"

#include <poll.h>
#include <unistd.h>
#ifdef FRETLOX_BENCH_XCB
#include <xcb/xcb.h>
#endif

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench.h"

namespace fretlox::bench {

namespace {

// From exec to the 56 bytes of the seven start-up frames on the board end,
// for a program given the pty's device; 0 when they do not all come.
double timeToStartUpFramesMs(std::vector<std::string> args) {
    PseudoTerminal pty;
    pty.open();
    args.push_back(pty.devicePath());
    const auto t0 = Clock::now();
    const pid_t pid = spawnOffscreen(args);
    const bool ok = readExactly(pty.boardFd(), 56, 10000);
    const double ms = ok ? elapsedMs(t0) : 0;
    stopProcess(pid);
    return ms;
}

// The display server as the operator's eye meets it: which top-level
// window was mapped, and when pixels first showed in it. On the bench's own
// Xvfb the screen is black wherever no window has drawn (the root is black,
// and a Qt window has no background of its own), so a window's first frame
// is the first time anything but black shows in it.
class ScreenWatch {
public:
    explicit ScreenWatch(const std::string& display);
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    bool watching() const;
    // From t0, ms: when the first top-level window was mapped and when its
    // first frame showed; 0 for what did not come in time.
    struct Seen {
        double mappedMs = 0, frameMs = 0;
    };
    Seen awaitFirstFrame(Clock::time_point t0, int timeoutMs);
    // True once the window seen last has been destroyed.
    bool awaitGone(int timeoutMs);

private:
#ifdef FRETLOX_BENCH_XCB
    // Whether any pixel on the row through the window's middle is not black.
    bool drawn();
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    uint16_t width_ = 0, height_ = 0;
#endif
};

#ifdef FRETLOX_BENCH_XCB
ScreenWatch::ScreenWatch(const std::string& display) {
    if (display.empty()) return;  // never the one in DISPLAY, which others draw on
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    free(xcb_request_check(connection_,
                           xcb_change_window_attributes_checked(connection_, root, XCB_CW_EVENT_MASK, &events)));
}

ScreenWatch::~ScreenWatch() {
    if (connection_) xcb_disconnect(connection_);
}

bool ScreenWatch::watching() const { return connection_ && !xcb_connection_has_error(connection_); }

bool ScreenWatch::drawn() {
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, int16_t(height_ / 2), width_, 1, ~0u),
        nullptr);
    if (!image) return false;  // not viewable yet
    const uint8_t* bytes = xcb_get_image_data(image);
    const int length = xcb_get_image_data_length(image);
    // At depth 24 a pixel takes four bytes, the fourth unused.
    const bool padded = image->depth == 24 && length == 4 * width_;
    bool any = false;
    for (int i = 0; i < length && !any; ++i) any = bytes[i] != 0 && !(padded && i % 4 == 3);
    free(image);
    return any;
}

ScreenWatch::Seen ScreenWatch::awaitFirstFrame(Clock::time_point t0, int timeoutMs) {
    Seen seen;
    window_ = 0;
    const auto deadline = t0 + std::chrono::milliseconds(timeoutMs);
    while (watching() && Clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && !window_) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (!map->override_redirect) {  // a window of its own, not a tooltip or a menu
                    seen.mappedMs = elapsedMs(t0);
                    window_ = map->window;
                    if (xcb_get_geometry_reply_t* g =
                            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window_), nullptr)) {
                        width_ = g->width;
                        height_ = g->height;
                        free(g);
                    }
                }
            }
            free(event);
        }
        if (window_) {
            if (drawn()) {
                seen.frameMs = elapsedMs(t0);
                return seen;
            }
            // Often enough to tell a frame to a fraction of a millisecond,
            // seldom enough to leave the display server to the program.
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        } else {
            pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&p, 1, 20);
        }
    }
    return seen;
}

bool ScreenWatch::awaitGone(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (window_ && watching() && Clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
                reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == window_)
                window_ = 0;
            free(event);
        }
        pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
        if (window_) poll(&p, 1, 20);
    }
    return !window_;
}
#else
ScreenWatch::ScreenWatch(const std::string&) {}
ScreenWatch::~ScreenWatch() = default;
bool ScreenWatch::watching() const { return false; }
ScreenWatch::Seen ScreenWatch::awaitFirstFrame(Clock::time_point, int) { return {}; }
bool ScreenWatch::awaitGone(int) { return true; }
#endif

// From exec to the first frame of the program's window on the screen, and
// to the window's mapping: the same for the console and the baseline, with
// nothing asked of either. The next start waits until the display server
// has destroyed this program's window: one started while the server still
// tears the last one down is slowed by it, by 10 to 20 ms here.
ScreenWatch::Seen timeToFirstFrame(ScreenWatch& watch, const Screen& screen, std::vector<std::string> args,
                                   bool withPort) {
    PseudoTerminal pty;
    pty.open();
    if (withPort) args.push_back(pty.devicePath());
    const auto t0 = Clock::now();
    const pid_t pid = spawnOn(screen, args);
    const ScreenWatch::Seen seen = watch.awaitFirstFrame(t0, 10000);
    stopProcess(pid);
    watch.awaitGone(5000);
    return seen;
}
}  // namespace

void benchStartup(const std::string& dir, const DisplayServer& display) {
    const std::string fretlox = dir + "/fretlox", frames = dir + "/fretlox-bench-frames",
                      label = dir + "/fretlox-bench-label";
    constexpr int kRuns = 15, kPairs = 20;
    std::vector<double> ours, minimal, frameRatios;
    // In turns, one of each, so that a busy spell of the machine falls on both.
    for (int i = 0; i < kRuns + 1; ++i) {
        const double a = timeToStartUpFramesMs({fretlox, "--port"});
        const double b = timeToStartUpFramesMs({frames});
        if (i == 0) continue;  // the warm-up: the files in the page cache
        if (a > 0 && b > 0) {
            ours.push_back(a);
            minimal.push_back(b);
            frameRatios.push_back(a / b);
        }
    }
    const double frameRatio = median(frameRatios);
    addRow("Start-up to the 7th frame on the wire (whole processes from exec, offscreen; median ms)",
           formatFigures("%.1f", median(ours)),
           formatFigures("fretlox-bench-frames (Qt Widgets + SerialPort, writes seven frames) %.1f; ratio, pair by pair, "
                         "median %.2f (%.2f to %.2f)",
                         median(minimal), frameRatio, percentile(frameRatios, 0), percentile(frameRatios, 1)),
           "<= 1.3x minimal", frameRatio <= 1.3 && int(ours.size()) == kRuns);

    std::vector<double> paint, bare, paintRatios, mapped, bareMapped;
    const std::string where = display.own() ? display.what() : std::string("no Xvfb");
    ScreenWatch watch(display.own() ? display.screen().display : std::string());
    // The pairs in turns, each program first in every other pair, so that
    // neither always follows the other.
    for (int i = 0; watch.watching() && i < kPairs + 1; ++i) {
        const auto console = [&] { return timeToFirstFrame(watch, display.screen(), {fretlox, "--port"}, true); };
        const auto baseline = [&] { return timeToFirstFrame(watch, display.screen(), {label}, false); };
        ScreenWatch::Seen c, d;
        if (i % 2) {
            d = baseline();
            c = console();
        } else {
            c = console();
            d = baseline();
        }
        if (i == 0 || c.frameMs <= 0 || d.frameMs <= 0) continue;
        paint.push_back(c.frameMs);
        bare.push_back(d.frameMs);
        paintRatios.push_back(c.frameMs / d.frameMs);
        mapped.push_back(c.mappedMs);
        bareMapped.push_back(d.mappedMs);
    }
    const double paintRatio = median(paintRatios);
    const std::string what = "Start-up to the first frame on the screen (whole processes from exec, " + where +
                             ", read off the screen; median ms)";
    if (!watch.watching()) {
#ifdef FRETLOX_BENCH_XCB
        const char* why = "no Xvfb of the bench's own to read";
#else
        const char* why = "fretlox-bench built without xcb";
#endif
        addRow(what, "not measured", why, "<= 1.3x bare window", false);
        return;
    }
    addRow(what, formatFigures("%.1f", median(paint)),
           formatFigures("fretlox-bench-label (a bare window with one label) %.1f; ratio, pair by pair, median %.2f "
                         "(%.2f to %.2f); ",
                         median(bare), paintRatio, percentile(paintRatios, 0), percentile(paintRatios, 1)) +
               formatFigures("windows mapped at %.1f and %.1f", median(mapped), median(bareMapped)),
           "<= 1.3x bare window", paintRatio <= 1.3 && int(paint.size()) == kPairs);
}
}  // namespace fretlox::bench
