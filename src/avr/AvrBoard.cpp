#include "avr/AvrBoard.h"

#include <avr_ioport.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_cycle_timers.h>
#include <sim_elf.h>
#include <sim_irq.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sim/SimulatedBoard.h"

#if defined(__SANITIZE_ADDRESS__)
// The emulator frees neither its pins' nor its notifiers' memory when a chip
// is torn down; that is the library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsimavr.so\n"; }
#endif

namespace fretlox {
namespace {

// The pin map of firmware/pins.h, as the emulator names ports and pins.
struct PinAt {
    char port;
    int pin;
};
constexpr std::array<PinAt, 5> kStepPin{{{0, 0}, {'D', 2}, {'D', 3}, {'D', 4}, {'D', 5}}};
constexpr std::array<PinAt, 5> kDirPin{{{0, 0}, {'D', 6}, {'D', 7}, {'B', 0}, {'B', 1}}};
constexpr PinAt kEnablePin{'B', 2};
constexpr PinAt kBusyPin{'B', 5};
constexpr std::array<PinAt, 5> kSwitchPin{{{0, 0}, {'C', 0}, {'C', 1}, {'C', 2}, {'C', 3}}};

// The mechanism: where the switches sit and how far they reach, and which
// way a motor's second sense turns it (its DIR pin high).
constexpr std::array<int, 5> kSwitchAt{0, SimulatedBoard::kSelectorSwitch, SimulatedBoard::kCarriageSwitch,
                                       SimulatedBoard::kPickerHome, SimulatedBoard::kPresserUp};
constexpr int kSwitchReach = 2;
constexpr std::array<int, 5> kSecondSenseSign{0, -1, +1, +1, +1};

// ATmega328P UART registers, for the baud rate the firmware set and the
// receiver's error flags (FE0, bit 4).
constexpr int kUcsr0a = 0xC0, kUbrr0l = 0xC4, kUbrr0h = 0xC5, kUdr0 = 0xC6;
constexpr uint8_t kFramingError = 1 << 4;
// The data direction and output registers of port B, for ENABLE: a pin the
// firmware does not drive (through a reset) is held high by the pull-up.
constexpr int kDdrb = 0x24, kPortb = 0x25;

// simavr logs to the terminal through a global hook; the runner prints its own lines.
void quietLogger(avr_t*, const int, const char*, va_list) {}

// The sleeping firmware makes the emulator skip to its next timer; by
// default it would also sleep that long in real time, which the callers
// pace themselves.
void noSleep(avr_t*, avr_cycle_count_t) {}

}  // namespace

struct AvrBoard::Glitch {
    AvrBoard* board;
    int motor;
    uint64_t toCycle;
};

struct AvrBoard::PinHook {
    AvrBoard* board;
    int port;
    int pin;
};

std::unique_ptr<AvrBoard> AvrBoard::load(const std::string& elfPath, std::string* whyNot) {
    auto fail = [&](const std::string& why) {
        if (whyNot) *whyNot = why;
        return nullptr;
    };
    avr_global_logger_set(quietLogger);
    elf_firmware_t firmware;
    std::memset(&firmware, 0, sizeof firmware);
    // The reader takes a file that is no ELF at all without complaint, and
    // leaves it with no program: the chip would then only crash at start.
    if (elf_read_firmware(elfPath.c_str(), &firmware) != 0 || firmware.flashsize == 0) {
        std::free(firmware.flash);
        return fail("cannot read " + elfPath + " as an AVR ELF");
    }

    std::unique_ptr<AvrBoard> board(new AvrBoard);
    board->avr_ = avr_make_mcu_by_name("atmega328p");
    if (!board->avr_) return fail("the emulator has no ATmega328P");
    avr_init(board->avr_);
    board->avr_->frequency = static_cast<uint32_t>(kClockHz);
    board->avr_->log = LOG_NONE;
    board->avr_->sleep = noSleep;
    avr_load_firmware(board->avr_, &firmware);
    // A reset of any kind, the pin's or the watchdog's, passes through the
    // core's reset; the board learns of it there.
    board->avr_->custom.data = board.get();
    board->chipReset_ = board->avr_->reset;
    board->avr_->reset = [](avr_t* avr) {
        auto* b = static_cast<AvrBoard*>(avr->custom.data);
        if (b->chipReset_) b->chipReset_(avr);
        b->afterReset();
    };
    // The loop avr-libc's exit ends in: interrupts off, a jump to itself.
    for (uint32_t a = 0; a + 3 < firmware.flashsize; a += 2)
        if (firmware.flash[a] == 0xF8 && firmware.flash[a + 1] == 0x94 && firmware.flash[a + 2] == 0xFF &&
            firmware.flash[a + 3] == 0xCF) {
            board->wedgeAt_ = a;
            break;
        }
    board->flashBytes_ = firmware.flashsize;
    board->ramBytes_ = firmware.datasize + firmware.bsssize;
    std::free(firmware.flash);
    std::free(firmware.eeprom);
    std::free(firmware.fuse);
    std::free(firmware.lockbits);
#if ELF_SYMBOLS
    for (uint32_t i = 0; i < firmware.symbolcount; ++i) std::free(firmware.symbol[i]);
    std::free(firmware.symbol);
#endif

    avr_t* avr = board->avr_;
    // The UART is the line, nothing else: no copy to the terminal, no
    // sleeping while the firmware polls.
    uint32_t flags = 0;
    avr_ioctl(avr, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
    flags &= ~(AVR_UART_FLAG_STDIO | AVR_UART_FLAG_POLL_SLEEP);
    avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    AvrBoard* self = board.get();
    avr_irq_register_notify(
        avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT),
        [](avr_irq_t*, uint32_t value, void* param) {
            auto* b = static_cast<AvrBoard*>(param);
            b->trueLineRate();
            b->reports_.push_back({b->cycle() + b->cyclesPerByte(), static_cast<uint8_t>(value)});
        },
        self);
    // The receiver's flow control: bytes wait here while its buffer is full.
    avr_irq_register_notify(
        avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF),
        [](avr_irq_t*, uint32_t, void* param) { static_cast<AvrBoard*>(param)->receiverFull_ = true; }, self);
    avr_irq_register_notify(
        avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON),
        [](avr_irq_t*, uint32_t, void* param) {
            auto* b = static_cast<AvrBoard*>(param);
            if (b->receiverFull_) {
                b->receiverFull_ = false;
                if (!b->inbound_.empty()) b->scheduleFeed(b->cycle() + 1);
            }
        },
        self);

    auto hook = [&](PinAt at) {
        board->hooks_.push_back(std::make_unique<PinHook>(PinHook{self, at.port, at.pin}));
        avr_irq_register_notify(
            avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ(at.port), at.pin),
            [](avr_irq_t*, uint32_t value, void* param) {
                auto* h = static_cast<PinHook*>(param);
                h->board->onPin(h->port, h->pin, value != 0);
            },
            board->hooks_.back().get());
    };
    for (int m = 1; m <= 4; ++m) {
        hook(kStepPin[m]);
        hook(kDirPin[m]);
    }
    hook(kEnablePin);
    hook(kBusyPin);
    board->hookLineErrors();

    const SimulatedBoard model;  // the mechanism stands where the model's does at power-on
    for (int m = 1; m <= 4; ++m) board->positions_[m] = static_cast<int>(model.position(m, 0));
    // Each switch pin is driven once from the start, open or closed.
    for (int s = 1; s <= 3; ++s)
        board->switchClosed_[s] = std::abs(board->positions_[s] - kSwitchAt[s]) > kSwitchReach;
    board->switchClosed_[4] = true;  // unfitted: open
    board->moveSwitches();
    return board;
}

AvrBoard::~AvrBoard() {
    if (avr_) {
        avr_terminate(avr_);
        std::free(avr_);
    }
}

uint64_t AvrBoard::cycle() const { return avr_->cycle; }

// The emulator counts a parity bit into every byte whether the line has one
// or not, so its 8N1 line would run 10 % slow: put it back to ten bits.
void AvrBoard::trueLineRate() {
    if (!uart_) {
        for (avr_io_t* io = avr_->io_port; io; io = io->next)
            if (io->kind && std::strcmp(io->kind, "uart") == 0) uart_ = io;
        if (!uart_) return;
    }
    auto* uart = reinterpret_cast<avr_uart_t*>(uart_);
    const uint64_t perByte = cyclesPerByte();
    if (uart->cycles_per_byte != perByte) uart->cycles_per_byte = perByte;
}

uint64_t AvrBoard::cyclesPerByte() const {
    const unsigned ubrr = avr_->data[kUbrr0l] | ((avr_->data[kUbrr0h] & 0x0F) << 8);
    // Before the firmware has set its rate: the one it sets, 9600 at double speed.
    if (ubrr == 0) return 10ull * 8 * 208;
    const unsigned perBit = ((avr_->data[kUcsr0a] & 0x02) ? 8 : 16) * (ubrr + 1);
    return 10ull * perBit;
}

void AvrBoard::onPin(int port, int pin, bool level) {
    for (int m = 1; m <= 4; ++m) {
        if (kDirPin[m].port == port && kDirPin[m].pin == pin && level != dir_[m]) {
            dir_[m] = level;
            if (recordEdges_) edges_.push_back({cycle(), m, Edge::Pin::Dir, level});
        }
        if (kStepPin[m].port != port || kStepPin[m].pin != pin || level == stepLevel_[m]) continue;
        const bool rising = level;
        stepLevel_[m] = level;
        if (recordEdges_) edges_.push_back({cycle(), m, Edge::Pin::Step, level});
        // A driver that is switched off does not turn its motor.
        if (!rising || !enabled_) continue;
        if (lostSteps_[m] > 0) {  // a slip: the pulse comes, the motor stays
            --lostSteps_[m];
            continue;
        }
        const int to = positions_[m] + (dir_[m] ? kSecondSenseSign[m] : -kSecondSenseSign[m]);
        // The presser's top is a stop: a pulse against it turns nothing.
        if (m == 4 && to < SimulatedBoard::kPresserUp) continue;
        positions_[m] = to;
        steps_.push_back({cycle(), m, positions_[m]});
        moveSwitches();
    }
    if (port == kEnablePin.port && pin == kEnablePin.pin) {
        // Active low, and pulled up while the firmware does not drive it.
        const bool driven = (avr_->data[kDdrb] & (1 << kEnablePin.pin)) != 0;
        enabled_ = driven && !level;
    }
    if (port == kBusyPin.port && pin == kBusyPin.pin && level != busy_) {
        busy_ = level;
        if (level) busySince_ = cycle();
        else if (cycle() - busySince_ > worstBusy_) {
            worstBusy_ = cycle() - busySince_;
            worstBusyAt_ = busySince_;
        }
    }
}

// Each switch closes (pulls its pin low) while its motor stands within
// reach of it.
void AvrBoard::moveSwitches() {
    for (int s = 1; s <= 4; ++s) {
        const bool closed = s == 4 ? presserSwitch_ && positions_[s] - kSwitchAt[s] <= kSwitchReach
                                   : !switchDead_[s] && (switchForced_[s] || std::abs(positions_[s] - kSwitchAt[s]) <= kSwitchReach);
        if (closed == switchClosed_[s]) continue;
        switchClosed_[s] = closed;
        avr_raise_irq(avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ(kSwitchPin[s].port), kSwitchPin[s].pin),
                      closed ? 0 : 1);
    }
}

void AvrBoard::glitchSwitch(int motor, uint64_t fromCycle, uint64_t toCycle) {
    glitches_.push_back(std::make_unique<Glitch>(Glitch{this, motor, toCycle}));
    auto begins = [](avr_t* avr, avr_cycle_count_t, void* param) -> avr_cycle_count_t {
        auto* g = static_cast<Glitch*>(param);
        g->board->switchForced_[g->motor] = true;
        g->board->moveSwitches();
        avr_cycle_timer_register(
            avr, g->toCycle - avr->cycle,
            [](avr_t*, avr_cycle_count_t, void* p) -> avr_cycle_count_t {
                auto* e = static_cast<Glitch*>(p);
                e->board->switchForced_[e->motor] = false;
                e->board->moveSwitches();
                return 0;
            },
            g);
        return 0;
    };
    avr_cycle_timer_register(avr_, fromCycle - cycle(), begins, glitches_.back().get());
}

uint64_t AvrBoard::sendAt(uint64_t at, uint8_t byte, bool lineError) {
    // A byte cannot start before the one ahead of it has been through.
    const uint64_t start = std::max<uint64_t>({at, lineFree_, cycle()});
    lineFree_ = start + cyclesPerByte();
    const bool idle = inbound_.empty();
    inbound_.push_back({start, byte, lineError});
    if (idle) scheduleFeed(start);
    return lineFree_;
}

void AvrBoard::scheduleFeed(uint64_t notBefore) {
    const uint64_t when = std::max(notBefore, cycle() + 1);
    avr_cycle_timer_register(avr_, when - cycle(), &AvrBoard::feed, this);
}

// The emulated receiver takes a byte when its start bit begins and raises
// its interrupt a byte time later, as a real one would at the stop bit.
uint64_t AvrBoard::feed(avr_t* avr, uint64_t when, void* param) {
    auto* b = static_cast<AvrBoard*>(param);
    if (b->inbound_.empty()) return 0;
    if (b->receiverFull_) return 0;  // XON schedules the rest
    b->trueLineRate();
    const Pending p = b->inbound_.front();
    b->inbound_.pop_front();
    b->received_.push_back(p.lineError);
    avr_raise_irq(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT), p.byte);
    if (b->inbound_.empty()) return 0;
    return std::max(b->inbound_.front().cycle, when + 1);
}

bool AvrBoard::runTo(uint64_t target) {
    // A timer at the target wakes a sleeping firmware there instead of at
    // its own next event.
    if (target > cycle())
        avr_cycle_timer_register(
            avr_, target - cycle(), [](avr_t*, avr_cycle_count_t, void*) -> avr_cycle_count_t { return 0; },
            nullptr);
    trueLineRate();
    while (cycle() < target) {
        const int state = avr_run(avr_);
        if (state == cpu_Done || state == cpu_Crashed) return false;
        if (redriveSwitches_) {
            redriveSwitches_ = false;
            // A pin's notice passes on changes only: through the other level.
            for (int s = 1; s <= 4; ++s) {
                avr_irq_t* pin = avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ(kSwitchPin[s].port), kSwitchPin[s].pin);
                avr_raise_irq(pin, switchClosed_[s] ? 1 : 0);
                avr_raise_irq(pin, switchClosed_[s] ? 0 : 1);
            }
            if (!inbound_.empty()) scheduleFeed(cycle() + 1);
            avr_cycle_timer_register(
                avr_, target - cycle(), [](avr_t*, avr_cycle_count_t, void*) -> avr_cycle_count_t { return 0; },
                nullptr);
        }
    }
    return true;
}

// The emulated UART knows no line errors: the board stands between the
// firmware and the receiver's status and data registers, and sets the
// framing error flag while a flagged byte waits in the receiver.
void AvrBoard::hookLineErrors() {
    auto& status = avr_->io[AVR_DATA_TO_IO(kUcsr0a)].r;
    auto& data = avr_->io[AVR_DATA_TO_IO(kUdr0)].r;
    statusRead_ = {status.param, status.c};
    dataRead_ = {data.param, data.c};
    status.param = this;
    status.c = [](avr_t* avr, avr_io_addr_t addr, void* param) -> uint8_t {
        auto* b = static_cast<AvrBoard*>(param);
        uint8_t v = b->statusRead_.read ? b->statusRead_.read(avr, addr, b->statusRead_.param) : avr->data[addr];
        v = static_cast<uint8_t>(v & ~kFramingError);
        if (!b->received_.empty() && b->received_.front()) v |= kFramingError;
        avr->data[addr] = v;
        return v;
    };
    data.param = this;
    data.c = [](avr_t* avr, avr_io_addr_t addr, void* param) -> uint8_t {
        auto* b = static_cast<AvrBoard*>(param);
        const uint8_t v = b->dataRead_.read ? b->dataRead_.read(avr, addr, b->dataRead_.param) : avr->data[addr];
        if (!b->received_.empty()) b->received_.pop_front();
        return v;
    };
}

void AvrBoard::reset() { avr_reset(avr_); }

// What a reset does to the pins: none is driven until the firmware sets it
// up again, so ENABLE is pulled high (the drivers off) and no pulse is high.
void AvrBoard::afterReset() {
    ++resets_;
    // The chip's ports and timers reset after this, losing the levels the
    // switches drive: they drive them again once it runs.
    redriveSwitches_ = true;
    enabled_ = false;
    stepLevel_ = {};
    received_.clear();
    receiverFull_ = false;
}

void AvrBoard::wedge() {
    if (wedgeAt_ == 0) return;
    avr_->pc = static_cast<avr_flashaddr_t>(wedgeAt_);
}

std::vector<AvrBoard::Report> AvrBoard::takeReports() { return std::exchange(reports_, {}); }
std::vector<AvrBoard::Step> AvrBoard::takeSteps() { return std::exchange(steps_, {}); }

}  // namespace fretlox
