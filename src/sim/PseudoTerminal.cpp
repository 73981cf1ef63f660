/*
 * Creates a pseudo-terminal pair and carries bytes over its board end. A descriptor of -1 marks a
 * closed end, and the send and receive loops test for it, so both do nothing until open() has
 * succeeded.
 */
#include "sim/PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fretlox {

PseudoTerminal::~PseudoTerminal() {
    closeBoardSide();
    closeDeviceSide();
}

bool PseudoTerminal::open(std::string* whyNot) {
    // Takes the error by value, because the closes below may overwrite errno.
    const auto failWith = [this, whyNot](int error) {
        if (whyNot) *whyNot = std::strerror(error);
        closeDeviceSide();
        closeBoardSide();
        return false;
    };
    closeDeviceSide();
    closeBoardSide();
    board_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (board_ < 0 || grantpt(board_) != 0 || unlockpt(board_) != 0) return failWith(errno);
    char name[256] = {};
    // ptsname_r returns its error number, so errno is not consulted here.
    if (const int error = ptsname_r(board_, name, sizeof name); error != 0) return failWith(error);
    device_ = ::open(name, O_RDWR | O_NOCTTY);
    if (device_ < 0) return failWith(errno);
    // Without raw mode the terminal layer would echo bytes, translate line ends and act on control
    // values such as 3.
    termios raw{};
    if (tcgetattr(device_, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(device_, TCSANOW, &raw);
    }
    // Lets receive() stop once the line is drained instead of blocking there.
    fcntl(board_, F_SETFL, fcntl(board_, F_GETFL) | O_NONBLOCK);
    devicePath_ = name;
    return true;
}

void PseudoTerminal::send(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size() && board_ >= 0) {
        const ssize_t n = ::write(board_, bytes.data() + done, bytes.size() - done);
        // A write may take only part of the bytes; done marks where the next one resumes.
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;  // the line is gone; nobody is left to read the rest
        else
            poll(nullptr, 0, 1);
    }
}

std::vector<uint8_t> PseudoTerminal::receive() {
    std::vector<uint8_t> out;
    uint8_t buffer[4096];
    while (board_ >= 0) {
        const ssize_t n = ::read(board_, buffer, sizeof buffer);
        if (n <= 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

void PseudoTerminal::closeBoardSide() {
    // Resetting to -1 makes a repeated close harmless, as when the destructor follows an explicit
    // one.
    if (board_ >= 0) ::close(board_);
    board_ = -1;
}

void PseudoTerminal::closeDeviceSide() {
    if (device_ >= 0) ::close(device_);
    device_ = -1;
}

}  // namespace fretlox
