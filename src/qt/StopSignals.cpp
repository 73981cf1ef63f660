/*
 * Turns a stop signal into an ordinary call on the event loop: the handler writes a byte to a
 * pipe, and a notifier on the other end runs the callback.
 */
#include "qt/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace fretlox {
namespace {

// A handler may only write to a descriptor; the event loop reads the other end.
int pipeEnds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

StopSignals::StopSignals(std::function<void()> onStop, QObject* parent) : QObject(parent), onStop_(std::move(onStop)) {
    // The pipe belongs to the process and is reused by a later object. Without one, no handler is
    // installed and the signals keep the action they had.
    if (pipeEnds[0] < 0 && ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::take);
    struct sigaction action {};
    action.sa_handler = &StopSignals::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals) sigaction(s, &action, nullptr);
}

StopSignals::~StopSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaction(s, &action, nullptr);
}

void StopSignals::onSignal(int signal) {
    const char byte = static_cast<char>(signal);
    (void)!::write(pipeEnds[1], &byte, 1);
}

void StopSignals::take() {
    char bytes[16];
    // Empties the non-blocking pipe until a read finds nothing, so several signals waiting
    // together make one call.
    while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
    }
    if (onStop_) onStop_();
}

}  // namespace fretlox
