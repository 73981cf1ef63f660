// A pseudo-terminal pair: the program opens the device end like a serial
// port, the test plays the board on the other end.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QString>
#include <cstdint>
#include <vector>

namespace fretlox::testing {

class Pty {
public:
    Pty() {
        char name[256] = {};
        int slave = -1;
        if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        // Kept open so the line stays up while the program reopens the device.
        slave_ = slave;
        device_ = QString::fromLocal8Bit(name);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        closeBoardSide();
        if (slave_ >= 0) ::close(slave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master_ >= 0; }
    QString device() const { return device_; }

    void send(std::initializer_list<uint8_t> bytes) {
        std::vector<uint8_t> b(bytes);
        send(b);
    }
    void send(const std::vector<uint8_t>& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) done += static_cast<size_t>(n);
            else poll(nullptr, 0, 1);
        }
    }
    // Whatever has arrived so far.
    std::vector<uint8_t> receive() {
        std::vector<uint8_t> out;
        uint8_t buffer[4096];
        for (;;) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }
    void closeBoardSide() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    void closeDeviceSide() {
        if (slave_ >= 0) ::close(slave_);
        slave_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QString device_;
};

}  // namespace fretlox::testing
