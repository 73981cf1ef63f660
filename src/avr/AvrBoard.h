// The firmware in the AVR emulator, wired to a mechanism: the UART is the
// serial line, the STEP/DIR/ENABLE pins move four simulated motors and the
// switch pins follow where those motors stand. Time is the emulator's cycle
// count, so a caller runs it as fast as it goes or paces it to a clock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct avr_t;
struct avr_io_t;

namespace fretlox {

class AvrBoard {
public:
    static constexpr double kClockHz = 16e6;

    struct Report {
        uint64_t cycle;  // when its stop bit has gone out
        uint8_t code;
    };
    struct Step {
        uint64_t cycle;
        int motor;
        int position;  // after the step
    };
    // A change of a motor's STEP or DIR pin, for the drivers' timing.
    struct Edge {
        enum class Pin { Step, Dir };
        uint64_t cycle;
        int motor;
        Pin pin;
        bool high;
    };

    // Loads the ELF into a fresh ATmega328P at 16 MHz, mechanism where the
    // model's stands at power-on. Null, with the reason, if it cannot.
    static std::unique_ptr<AvrBoard> load(const std::string& elfPath, std::string* whyNot);
    ~AvrBoard();
    AvrBoard(const AvrBoard&) = delete;
    AvrBoard& operator=(const AvrBoard&) = delete;

    uint64_t cycle() const;
    static uint64_t cyclesOfUs(double us) { return static_cast<uint64_t>(us * kClockHz / 1e6 + 0.5); }
    static double usOfCycles(uint64_t cycles) { return cycles * 1e6 / kClockHz; }
    // One byte's time on the line at the UART's own baud rate (ten bits).
    uint64_t cyclesPerByte() const;

    // A byte whose start bit goes on the line at `cycle` (not before the
    // previous one has gone through); the UART has it one byte time later,
    // at the cycle returned. A line error: the UART flags the byte as
    // received with a framing error (noise on the line, a wrong baud rate).
    uint64_t sendAt(uint64_t cycle, uint8_t byte, bool lineError = false);
    size_t bytesWaiting() const { return inbound_.size(); }

    // Runs the emulator up to `cycle`; false if the firmware crashed or stopped.
    bool runTo(uint64_t cycle);
    std::vector<Report> takeReports();
    std::vector<Step> takeSteps();
    // Every STEP and DIR edge from now on, while asked for.
    void recordEdges(bool on) { recordEdges_ = on; }
    std::vector<Edge> takeEdges() { return std::exchange(edges_, {}); }

    // The chip's reset pin pulled low and let go at once (the DTR line of
    // the common boards, as a console opens the port): the firmware starts
    // afresh, the mechanism stays where it is.
    void reset();
    // Resets of any kind so far: the pin, the watchdog.
    int resets() const { return resets_; }
    // A firmware that has hung: it turns its interrupts off and loops on
    // the spot from the next cycle, as a fault in its code would leave it.
    void wedge();

    // Where motor 1..4 stands, counted from the pulses on its STEP pin.
    int position(int motor) const { return positions_.at(motor); }
    bool driversEnabled() const { return enabled_; }
    // Whether the mechanism holds switch 1..3 closed (its pin low).
    bool switchClosed(int motor) const { return switchClosed_.at(motor); }

    // Faults of the mechanism, for the firmware's tests. A slipping motor:
    // the next `steps` STEP pulses of `motor` do not turn it.
    void loseSteps(int motor, int steps) { lostSteps_.at(motor) += steps; }
    // A false closure of switch 1..3 (noise on its line) from `fromCycle`
    // to `toCycle`, whatever its motor does. Call it before running there.
    void glitchSwitch(int motor, uint64_t fromCycle, uint64_t toCycle);
    // A switch that never closes (a broken wire).
    void setSwitchDead(int motor, bool dead) {
        switchDead_.at(motor) = dead;
        moveSwitches();
    }
    // The presser's optional top switch on PC3, closed while the presser
    // stands within reach of its top; unfitted, the pin reads open.
    void fitPresserTopSwitch(bool fitted) {
        presserSwitch_ = fitted;
        moveSwitches();
    }
    // The longest time an interrupt handler has held the busy pin, in cycles.
    uint64_t worstInterruptCycles() const { return worstBusy_; }
    // When that longest one began.
    uint64_t worstInterruptAt() const { return worstBusyAt_; }
    // Flash and RAM the firmware takes (text + data, data + bss), from the ELF.
    size_t flashBytes() const { return flashBytes_; }
    size_t ramBytes() const { return ramBytes_; }

private:
    AvrBoard() = default;
    void onPin(int port, int pin, bool level);
    void moveSwitches();
    void trueLineRate();
    void afterReset();
    void hookLineErrors();
    static uint64_t feed(avr_t* avr, uint64_t when, void* param);
    void scheduleFeed(uint64_t notBefore);

    avr_t* avr_ = nullptr;
    struct avr_io_t* uart_ = nullptr;
    struct Pending {
        uint64_t cycle;
        uint8_t byte;
        bool lineError;
    };
    std::deque<Pending> inbound_;
    uint64_t lineFree_ = 0;
    bool receiverFull_ = false;
    std::vector<Report> reports_;
    std::vector<Step> steps_;
    bool recordEdges_ = false;
    std::vector<Edge> edges_;
    int resets_ = 0;
    bool redriveSwitches_ = false;
    void (*chipReset_)(avr_t*) = nullptr;
    uint64_t wedgeAt_ = 0;  // flash byte address of a cli and a jump to itself; 0: none found
    // Whether each byte the UART holds, oldest first, came with a line error.
    std::deque<bool> received_;
    struct IoRead {
        void* param;
        uint8_t (*read)(avr_t*, uint16_t, void*);
    };
    IoRead statusRead_{}, dataRead_{};
    bool presserSwitch_ = false;
    std::array<int, 5> positions_{};
    std::array<bool, 5> dir_{};
    std::array<bool, 5> stepLevel_{};
    bool enabled_ = false;
    bool busy_ = false;
    uint64_t busySince_ = 0;
    uint64_t worstBusy_ = 0;
    uint64_t worstBusyAt_ = 0;
    size_t flashBytes_ = 0;
    size_t ramBytes_ = 0;
    std::array<bool, 5> switchClosed_{};
    std::array<int, 5> lostSteps_{};
    std::array<bool, 4> switchDead_{};
    std::array<bool, 4> switchForced_{};
    struct Glitch;
    std::vector<std::unique_ptr<Glitch>> glitches_;
    struct PinHook;
    std::vector<std::unique_ptr<PinHook>> hooks_;
};

}  // namespace fretlox
