/* The robot board's firmware: takes the console's 8-byte command frames from
 * the serial line, turns four stepper motors through STEP/DIR drivers and
 * answers with one-byte reports, as docs/protocol.md describes.
 *
 * Interrupts only move bytes and pins: the receiver puts bytes into a ring,
 * the step timer makes every step at its exact time (and a second timer
 * ends each pulse) and the transmitter empties the report ring. The main
 * loop assembles frames, acts on them and ends moves; between bytes it
 * sleeps. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <avr/wdt.h>
#include <stdint.h>

#include "board.h"
#include "pins.h"

/* The busy pin is high while any interrupt runs; one that runs inside the
 * step timer's leaves it as it found it. */
#define BUSY_ENTER() const uint8_t busy_before = BUSY_PORT & _BV(BUSY_BIT); BUSY_PORT |= _BV(BUSY_BIT)
#define BUSY_LEAVE() if (!busy_before) BUSY_PORT &= (uint8_t)~_BV(BUSY_BIT)

/* ---- the report ring: 256 bytes, indices wrap by themselves ---- */

static volatile uint8_t tx_ring[256];
static volatile uint8_t tx_head, tx_tail;

/* Each motor's ticks in the ring. */
static volatile uint8_t ticks_waiting[5];

/* From anywhere: the step timer's interrupt lets others in. */
static void report(uint8_t code, uint8_t is_tick) {
    const uint8_t sreg = SREG;
    cli();
    const uint8_t waiting = (uint8_t)(tx_head - tx_tail);
    if ((is_tick && ticks_waiting[code] >= TICK_ROOM_EACH) || waiting == 255) {
        /* a dropped tick: the panel's counter undercounts; 255 cannot
         * happen (see TICK_ROOM_EACH) */
    } else if (waiting == 0 && (UCSR0A & _BV(UDRE0))) {
        /* An idle line takes the report at once; otherwise it queues behind
         * the others and the transmitter's interrupt sends it. */
        UDR0 = code;
    } else {
        tx_ring[tx_head++] = code;
        if (is_tick) ++ticks_waiting[code];
        UCSR0B |= _BV(UDRIE0);
    }
    SREG = sreg;
}

ISR(USART_UDRE_vect) {
    BUSY_ENTER();
    if (tx_head == tx_tail) {
        UCSR0B &= (uint8_t)~_BV(UDRIE0);
    } else {
        const uint8_t code = tx_ring[tx_tail++];
        if (code >= 1 && code <= 4) --ticks_waiting[code];
        UDR0 = code;
    }
    BUSY_LEAVE();
}

/* ---- the receive ring ---- */

static volatile uint8_t rx_ring[64];
static volatile uint8_t rx_head, rx_tail;

/* Which bytes of the ring the UART flagged: the protocol has no checksum,
 * so a framing error or an overrun is the only sign of a bad byte. */
static volatile uint8_t rx_flagged[8];

ISR(USART_RX_vect) {
    BUSY_ENTER();
    /* The flags belong to the byte in UDR0 and go once it is read. */
    const uint8_t flagged = (UCSR0A & (_BV(FE0) | _BV(DOR0))) != 0;
    const uint8_t byte = UDR0;
    const uint8_t next = (uint8_t)((rx_head + 1) & 63);
    /* The main loop empties the ring within microseconds of each byte; a
     * full ring would mean a stalled loop, and the frame sync recovers. */
    if (next != rx_tail) {
        rx_ring[rx_head] = byte;
        if (flagged) rx_flagged[rx_head >> 3] |= (uint8_t)_BV(rx_head & 7);
        else rx_flagged[rx_head >> 3] &= (uint8_t)~_BV(rx_head & 7);
        rx_head = next;
    }
    BUSY_LEAVE();
}

/* ---- motors ---- */

enum { SELECTOR = 1, CARRIAGE = 2, PICKER = 3, PRESSER = 4 };

#define STEP_MASK (_BV(STEP_BIT(1)) | _BV(STEP_BIT(2)) | _BV(STEP_BIT(3)) | _BV(STEP_BIT(4)))

/* Which way the second sense turns each motor, in mechanism steps. */
static const int8_t second_sign[5] = {0, -1, +1, +1, +1};
static const uint16_t rates[5] = {0, RATE_SELECTOR, RATE_CARRIAGE, RATE_PICKER, RATE_PRESSER};
static const int16_t switch_at[5] = {0, SWITCH_SELECTOR, SWITCH_CARRIAGE, SWITCH_PICKER, PRESSER_TOP};

struct waiting_frame {
    uint8_t present;
    uint8_t lead;
    uint16_t count;
    uint8_t second;
};

struct motor {
    uint8_t active;     /* the step timer makes its steps */
    uint8_t ticks;      /* one report per step (lead byte 31) */
    uint8_t end_code;   /* 0: none */
    uint8_t seeking;    /* turning until the switch closes */
    uint8_t fault_code; /* a seek that ends at its limit reports this; 0: the count's end */
    uint8_t switch_on;  /* its switch's closure, taken once it has held */
    uint8_t hold;       /* step ticks the switch has read closed, not yet taken */
    uint8_t held_steps; /* steps made meanwhile */
    uint8_t idle;       /* step ticks since its move ended, until the main loop ends it */
    int8_t sign;
    uint16_t left;      /* steps still to make (while seeking: the budget) */
    uint16_t err;       /* the step time's remainder, spread Bresenham-wise */
    uint16_t wait;      /* ticks to the next step */
    struct waiting_frame next;
};

static struct motor motors[5];
/* Where each motor stands, and whether that is known: none is after a
 * reset (the presser may have been down), a motor once it has met its
 * switch, the presser once a lift has reached its top. */
static int16_t position[5];
static uint8_t known[5];
/* Moves whose last step the timer has made, for the main loop to end:
 * bit m for motor m. */
static volatile uint8_t ended;

static inline uint8_t switch_closed(uint8_t m) { return (SWITCH_PIN & _BV(SWITCH_BIT(m))) == 0; }

static void drivers(uint8_t on) {
    if (on) ENABLE_PORT &= (uint8_t)~_BV(ENABLE_BIT);
    else ENABLE_PORT |= _BV(ENABLE_BIT);
}

static void set_dir(uint8_t m, int8_t sign) {
    const uint8_t high = sign == second_sign[m];
    if (m <= CARRIAGE) {
        if (high) DIR_PORT_12 |= _BV(DIR_BIT_12(m));
        else DIR_PORT_12 &= (uint8_t)~_BV(DIR_BIT_12(m));
    } else {
        if (high) DIR_PORT_34 |= _BV(DIR_BIT_34(m));
        else DIR_PORT_34 &= (uint8_t)~_BV(DIR_BIT_34(m));
    }
}

/* Timer ticks per step, whole and remainder, worked out by the compiler. */
static const uint16_t step_base[5] = {0, TICK_HZ / RATE_SELECTOR, TICK_HZ / RATE_CARRIAGE,
                                      TICK_HZ / RATE_PICKER, TICK_HZ / RATE_PRESSER};
static const uint16_t step_rem[5] = {0, TICK_HZ % RATE_SELECTOR, TICK_HZ % RATE_CARRIAGE,
                                     TICK_HZ % RATE_PICKER, TICK_HZ % RATE_PRESSER};

/* Ticks to the next step: step k falls on the tick nearest after
 * k * TICK_HZ / rate, however long the move. */
static inline __attribute__((always_inline)) uint16_t step_ticks(uint8_t m) {
    struct motor* mo = &motors[m];
    uint16_t n = step_base[m];
    mo->err += step_rem[m];
    if (mo->err >= rates[m]) {
        mo->err -= rates[m];
        ++n;
    }
    return n;
}

static void finish(uint8_t m);
static void stop_all(void);

/* Where a move starts on the step timer's grid. */
enum start_at {
    AT_FIRST_TICK, /* the timer starts afresh with this move */
    AT_A_STEP,     /* on the tick that made the last step of the move before it */
    BETWEEN_TICKS, /* as a frame lands, some time before the next tick */
};

/* Starts a move whose first step falls one step time from now. Interrupts off. */
static void start_move(uint8_t m, uint8_t lead, uint16_t count, uint8_t second, uint8_t at) {
    struct motor* mo = &motors[m];
    mo->ticks = lead == 31;
    mo->end_code = 0;
    mo->seeking = 0;
    mo->fault_code = 0;
    mo->sign = second ? second_sign[m] : (int8_t)-second_sign[m];
    mo->left = count;

    switch (m) {
        case SELECTOR:
        case CARRIAGE:
            if ((m == SELECTOR && lead == 29 && mo->sign < 0) || (m == CARRIAGE && lead == 27 && mo->sign > 0)) {
                mo->end_code = m == SELECTOR ? 100 : 120;
                const int16_t gap = switch_at[m] - position[m];
                if (switch_closed(m)) {
                    /* On it already: its middle, or as far as the counted
                     * steps say, which is within reach of it. */
                    if (!known[m] || gap > SWITCH_REACH || gap < -SWITCH_REACH) {
                        known[m] = 1;
                        position[m] = switch_at[m];
                    }
                    const int16_t left = switch_at[m] - position[m];
                    mo->sign = left >= 0 ? +1 : -1;
                    mo->left = (uint16_t)(left >= 0 ? left : -left);
                } else {
                    /* The counted position only chooses the way (a motor
                     * that slipped is not where it was counted): the switch
                     * closing says where home is. */
                    if (known[m] && gap != 0) mo->sign = gap > 0 ? +1 : -1;
                    mo->seeking = 1;
                    mo->left = m == SELECTOR ? SEEK_SELECTOR : SEEK_CARRIAGE;
                    mo->fault_code = m == SELECTOR ? SEEK_FAULT_SELECTOR : SEEK_FAULT_CARRIAGE;
                }
            } else {
                mo->end_code = m == SELECTOR ? 255 : 127;
            }
            break;
        case PICKER:
            if (mo->sign < 0) { /* towards home: the stop ends the swing there */
                const uint8_t home_code = lead == 7 ? 140 : lead == 63 ? 112 : 0;
                if (switch_closed(m)) {
                    if (!known[m] || position[m] > SWITCH_PICKER + SWITCH_REACH ||
                        position[m] < SWITCH_PICKER - SWITCH_REACH) {
                        known[m] = 1;
                        position[m] = switch_at[m];
                    }
                    const int16_t to_home = position[m] > SWITCH_PICKER ? position[m] - SWITCH_PICKER : 0;
                    if (count >= (uint16_t)to_home) {
                        mo->left = (uint16_t)to_home;
                        mo->end_code = home_code;
                    }
                } else { /* home is where the switch closes, whatever was counted */
                    mo->seeking = 1;
                    mo->end_code = home_code; /* dropped if the count runs out first */
                    if (count > SEEK_PICKER) {
                        mo->left = SEEK_PICKER;
                        mo->fault_code = SEEK_FAULT_PICKER;
                    }
                }
            }
            break;
        case PRESSER:
            if (!known[m]) {
                if (mo->sign > 0) { /* it may be down already: no press before a lift */
                    mo->left = 0;
                    mo->end_code = PRESSER_UNKNOWN;
                    break;
                }
                /* The first lift goes all the way up, to the top switch if
                 * one is fitted, else its whole travel into the top stop. */
                mo->end_code = 200;
                if (switch_closed(m)) {
                    known[m] = 1;
                    position[m] = PRESSER_TOP;
                    mo->left = 0;
                } else {
                    mo->seeking = 1;
                    mo->left = SEEK_PRESSER;
                }
                break;
            } else {
                const int16_t room = mo->sign > 0 ? PRESSER_STRING - position[m] : position[m] - PRESSER_TOP;
                const uint16_t r = room > 0 ? (uint16_t)room : 0;
                if (mo->left > r) mo->left = r;
                mo->end_code = mo->sign > 0 ? 220 : 200;
            }
            break;
        default:
            break;
    }
    if (mo->left == 0) { /* nothing to move: the end comes at once */
        mo->active = 0;
        finish(m);
        return;
    }
    /* DIR is set a tick or more before the move's first step. */
    set_dir(m, mo->sign);
    mo->err = 0;
    const uint16_t first = step_ticks(m);
    if (mo->hold == 0) { /* standing, the switch has settled */
        mo->switch_on = switch_closed(m);
        mo->held_steps = 0;
    }
    if (!(TCCR1B & _BV(CS11))) { /* the first motor to move starts the ticks afresh */
        TCNT1 = 0;
        TIFR1 = _BV(OCF1A);
        TCCR1B = _BV(WGM12) | _BV(CS11);
        at = AT_FIRST_TICK;
    }
    if (at == BETWEEN_TICKS) mo->wait = first + 1; /* the next tick comes before a step time is up */
    else if (at == AT_A_STEP) mo->wait = first > mo->idle ? (uint16_t)(first - mo->idle) : 1;
    else mo->wait = first;
    mo->active = 1;
}

/* The move of motor m has ended: its end report, if it has one. Interrupts off. */
static void finish(uint8_t m) {
    struct motor* mo = &motors[m];
    mo->active = 0;
    if (m == PRESSER && mo->seeking) { /* the first lift is at the top, switch or not */
        known[m] = 1;
        position[m] = PRESSER_TOP;
        mo->seeking = 0;
    }
    if (mo->end_code) report(mo->end_code, 0);
    if (mo->seeking && mo->fault_code) { /* at the hard stop: nothing more turns */
        drivers(0);
        stop_all();
    }
    mo->seeking = 0;
}

/* One step of motor m, whose pulse has begun; true when the move has ended. */
static inline __attribute__((always_inline)) uint8_t step(uint8_t m) {
    struct motor* mo = &motors[m];
    position[m] += mo->sign;
    if (mo->ticks) report(m, 1);
    if (!mo->switch_on && mo->hold) ++mo->held_steps;
    /* No switch within the count or the limit; the presser's first lift
     * is at its top all the same. */
    if (mo->seeking && mo->left == 1 && m != PRESSER) mo->end_code = mo->fault_code;
    return --mo->left == 0;
}

/* The switch of motor m has held closed long enough to be the switch: any
 * move that runs into it tells where the motor stands, at the switch's near
 * edge (SWITCH_REACH short of its mark) when it closed, and a homing run
 * takes that whatever was counted and goes on to the mark. */
static void met_switch(uint8_t m) {
    struct motor* mo = &motors[m];
    if (!known[m] || mo->seeking) {
        known[m] = 1;
        position[m] = (int16_t)(switch_at[m] + mo->sign * ((int16_t)mo->held_steps - SWITCH_REACH));
    }
    if (!mo->active || !mo->seeking) return;
    if (m == PRESSER) mo->end_code = 200;
    mo->seeking = 0;
    const uint16_t to_mark = (uint16_t)(SWITCH_REACH - mo->held_steps); /* >= 1: see SWITCH_HOLD_US */
    if (m != PICKER || mo->left >= to_mark) mo->left = to_mark;
    else mo->end_code = 0; /* the swing's count ends short of home */
}

/* ---- the step timer: Timer1 ticks at TICK_HZ, and every motor counts
 * its own ticks down to its next step. Its interrupt only steps: the
 * pulses of a tick go out in one write, Timer2 ends them, and
 * the moves that end are left to the main loop. ---- */

/* One motor's part of a tick whose pulses have gone out; m is a constant
 * in each call, so the compiler lays each out with fixed addresses. */
static inline __attribute__((always_inline)) void tick_motor(uint8_t m, uint8_t pulses) {
    struct motor* mo = &motors[m];
    if (ended & _BV(m)) {
        ++mo->idle;
    } else if (pulses & _BV(STEP_BIT(m))) {
        if (step(m)) {
            mo->active = 0;
            mo->idle = 0;
            ended |= (uint8_t)_BV(m);
        } else {
            mo->wait = step_ticks(m);
        }
    }
}

static inline __attribute__((always_inline)) void sample_switch(uint8_t m, uint8_t pins) {
    struct motor* mo = &motors[m];
    if (pins & _BV(SWITCH_BIT(m))) { /* open */
        mo->switch_on = 0;
        mo->hold = 0;
        mo->held_steps = 0;
    } else if (!mo->switch_on && ++mo->hold >= SWITCH_HOLD_TICKS) {
        mo->switch_on = 1;
        mo->hold = 0;
        met_switch(m);
    }
}

#define DUE(m) (motors[m].active && --motors[m].wait == 0 ? _BV(STEP_BIT(m)) : 0)

/* A tick that falls due while the one before is still being counted (the
 * main loop held interrupts off as it acted on a frame, and the line's
 * interrupts came on top) is counted right after it, not lost. */
static volatile uint8_t in_tick, ticks_late;

static inline __attribute__((always_inline)) void one_tick(void) {
    const uint8_t pulses = (uint8_t)(DUE(1) | DUE(2) | DUE(3) | DUE(4));
    if (pulses) { /* DIR was set with the move, a tick or more ago */
        STEP_PORT |= pulses;
        TCNT2 = 0;
        TIFR2 = _BV(OCF2A);
        TIMSK2 = _BV(OCIE2A);
    }
    /* The pulse's end, the line and the receiver may interrupt what
     * follows. */
    sei();
    /* Motor by motor, as the reports of one instant are ordered: every
     * motor's tick, then (from the main loop) the end reports. */
    if (pulses | ended) {
        tick_motor(1, pulses);
        tick_motor(2, pulses);
        tick_motor(3, pulses);
        tick_motor(4, pulses);
    }
    const uint8_t pins = SWITCH_PIN;
    sample_switch(1, pins);
    sample_switch(2, pins);
    sample_switch(3, pins);
    sample_switch(4, pins);
    const uint8_t moving = ended | motors[1].active | motors[2].active | motors[3].active | motors[4].active |
                           motors[1].hold | motors[2].hold | motors[3].hold | motors[4].hold;
    if (!moving) TCCR1B = _BV(WGM12); /* nothing moves: the timer stops, the board sleeps */
    cli();
}

ISR(TIMER1_COMPA_vect) {
    if (in_tick) {
        ++ticks_late;
        return;
    }
    in_tick = 1;
    BUSY_ENTER();
    for (;;) {
        one_tick();
        if (!ticks_late) break;
        --ticks_late;
    }
    in_tick = 0;
    BUSY_LEAVE();
}

/* The pulse's set width is over: Timer2's interrupt waits for the next. */
ISR(TIMER2_COMPA_vect) {
    BUSY_ENTER();
    STEP_PORT &= (uint8_t)~STEP_MASK;
    TIMSK2 = 0;
    BUSY_LEAVE();
}

/* The main loop's sections with interrupts off wait for the pulses of a
 * tick to end, so that no pulse outlasts its set width and DIR holds until
 * the last one is over. */
static void wait_for_pulses(void) {
    while (STEP_PORT & STEP_MASK) {
    }
}

/* The main loop ends a move the timer has made the last step of: its end
 * report, and the frame that waited for it starts on that step. */
static void end_move(uint8_t m) {
    wait_for_pulses();
    cli();
    ended &= (uint8_t)~_BV(m);
    struct motor* mo = &motors[m];
    finish(m);
    if (mo->next.present) {
        mo->next.present = 0;
        start_move(m, mo->next.lead, mo->next.count, mo->next.second, AT_A_STEP);
    }
    sei();
}

static void end_first_move(void) {
    uint8_t m = 1;
    while (!(ended & _BV(m))) ++m;
    end_move(m);
}

/* Wakes the main loop to feed the watchdog. */
EMPTY_INTERRUPT(TIMER0_OVF_vect)

/* ---- frames ---- */

static void stop_all(void) {
    for (uint8_t m = 1; m <= 4; ++m) {
        motors[m].active = 0;
        motors[m].next.present = 0;
    }
    ended = 0;
}

static uint8_t motor_of(uint8_t select) {
    switch (select) {
        case 3: return SELECTOR;
        case 5: return CARRIAGE;
        case 9: return PICKER;
        case 17: return PRESSER;
        default: return 0;
    }
}

/* Acts on a frame as it lands. Interrupts off. */
static void apply(const uint8_t* f) {
    const uint8_t lead = f[0], control = f[1];
    const int32_t steps = (int32_t)(f[3] - 1) * 255 + (f[4] - 1);
    const uint8_t on = (control & 2) != 0;
    drivers(on);
    /* The reset line low stops everything; so do drivers switched off, and
     * while they are off no frame moves a motor. */
    if (!(control & 4) || !on) {
        stop_all();
        return;
    }
    const uint8_t m = motor_of(f[2]);
    if (m == 0 || steps <= 0) return;
    const uint16_t count = (uint16_t)steps;
    const uint8_t second = (f[5] & _BV(m)) != 0;
    struct motor* mo = &motors[m];
    if (mo->active) {
        if (count == 1) { /* a single step for a running motor is "stop" */
            mo->active = 0;
            mo->seeking = 0;
            mo->next.present = 0;
        } else { /* runs when this move ends; a later frame replaces it */
            mo->next.present = 1;
            mo->next.lead = lead;
            mo->next.count = count;
            mo->next.second = second;
        }
        return;
    }
    start_move(m, lead, count, second, BETWEEN_TICKS);
}

/* Eight bytes make a frame, the eighth always 0. A frame whose eighth byte
 * is not 0 means the count was lost: drop up to the next 0 and count afresh.
 * A frame that held a flagged byte is dropped whole. */
static uint8_t frame[8];
static uint8_t filled;
static uint8_t resyncing;
static uint8_t frame_flagged;

static void take(uint8_t byte, uint8_t flagged) {
    if (resyncing) {
        if (byte == 0 && !flagged) resyncing = 0;
        return;
    }
    frame_flagged |= flagged;
    frame[filled++] = byte;
    if (filled < 8) return;
    filled = 0;
    const uint8_t bad = frame_flagged;
    frame_flagged = 0;
    if (frame[7] != 0) resyncing = 1;
    /* A move whose last step has been made ends before the frame is acted
     * on: the frame finds the motor at rest. */
    for (;;) {
        wait_for_pulses();
        cli();
        if (!ended && !(STEP_PORT & STEP_MASK)) break;
        sei();
        if (ended) end_first_move();
    }
    if (bad) report(LINE_ERROR, 0);
    else if (frame[7] == 0) apply(frame);
    sei();
}

/* Why the chip last reset, read and cleared before anything else runs: a
 * watchdog reset leaves the watchdog on, and it must go off before main's
 * set-up could outlast it. */
uint8_t reset_cause __attribute__((section(".noinit")));
void read_reset_cause(void) __attribute__((naked, used, section(".init3")));
void read_reset_cause(void) {
    reset_cause = MCUSR;
    MCUSR = 0;
    wdt_disable();
}

int main(void) {
    ENABLE_PORT |= _BV(ENABLE_BIT); /* drivers off until a frame turns them on */
    ENABLE_DDR |= _BV(ENABLE_BIT);
    STEP_DDR |= STEP_MASK;
    DIR_DDR_12 |= _BV(DIR_BIT_12(1)) | _BV(DIR_BIT_12(2));
    DIR_DDR_34 |= _BV(DIR_BIT_34(3)) | _BV(DIR_BIT_34(4));
    BUSY_DDR |= _BV(BUSY_BIT);
    const uint8_t switches = _BV(SWITCH_BIT(1)) | _BV(SWITCH_BIT(2)) | _BV(SWITCH_BIT(3)) | _BV(SWITCH_BIT(4));
    SWITCH_DDR &= (uint8_t)~switches;
    SWITCH_PORT |= switches;

    /* 9600 8N1 with double speed: 16 MHz / (8 * 208) = 9615 baud. */
    const uint16_t ubrr = (uint16_t)((BOARD_CLOCK_HZ + 4 * BOARD_BAUD) / (8 * BOARD_BAUD) - 1);
    UCSR0A = _BV(U2X0);
    UBRR0 = ubrr;
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
    UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);

    /* Timer1: CTC on OCR1A, clock / 8, one tick every TIMER_HZ / TICK_HZ counts. */
    OCR1A = TIMER_HZ / TICK_HZ - 1;
    TCCR1A = 0;
    TCCR1B = _BV(WGM12); /* stopped until a motor moves */
    TIMSK1 = _BV(OCIE1A);
    /* Timer2 times each pulse: clock / 8, its compare PULSE_COUNTS on from
     * the pulse's start, which sets it back to 0. */
    TCCR2A = _BV(WGM21);
    OCR2A = PULSE_COUNTS - 1;
    TCCR2B = _BV(CS21);
    /* Timer0 overflows every 16.4 ms (clock / 1024) and wakes the main
     * loop, which then feeds the watchdog: a board at rest sleeps too. */
    TCCR0A = 0;
    TCCR0B = _BV(CS02) | _BV(CS00);
    TIMSK0 = _BV(TOIE0);
    wdt_enable(WATCHDOG_TIMEOUT);

    set_sleep_mode(SLEEP_MODE_IDLE);
    report(HELLO, 0);
    report(FIRMWARE_VERSION, 0);
    sei();
    for (;;) {
        wdt_reset();
        cli();
        if (ended) {
            sei();
            end_first_move();
            continue;
        }
        if (rx_head == rx_tail) {
            /* sei then sleep: no interrupt can slip in between the two. */
            sleep_enable();
            sei();
            sleep_cpu();
            sleep_disable();
            continue;
        }
        const uint8_t byte = rx_ring[rx_tail];
        const uint8_t flagged = (rx_flagged[rx_tail >> 3] & _BV(rx_tail & 7)) != 0;
        rx_tail = (uint8_t)((rx_tail + 1) & 63);
        sei();
        take(byte, flagged);
    }
}
