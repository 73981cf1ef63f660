// A pseudo-terminal pair in raw mode: a serial port opens the device end, and
// whoever plays the robot board reads and writes the board end.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace fretlox {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Opens both ends. The board end does not block; the device end stays
    // open until closeDeviceSide(), so the line stays up while a program
    // closes and reopens the device.
    bool open(std::string* whyNot = nullptr);
    bool isOpen() const { return board_ >= 0; }

    const std::string& devicePath() const { return devicePath_; }
    int boardFd() const { return board_; }
    int deviceFd() const { return device_; }

    // Writes every byte, waiting while the line is full.
    void send(const std::vector<uint8_t>& bytes);
    void send(std::initializer_list<uint8_t> bytes) { send(std::vector<uint8_t>(bytes)); }
    // Whatever has arrived on the board end so far.
    std::vector<uint8_t> receive();

    void closeBoardSide();
    void closeDeviceSide();

private:
    int board_ = -1;
    int device_ = -1;
    std::string devicePath_;
};

}  // namespace fretlox
