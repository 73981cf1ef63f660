/* The robot board's firmware: takes the console's 8-byte command frames from
 * the serial line, turns four stepper motors through STEP/DIR drivers and
 * answers with one-byte reports, as docs/protocol.md describes.
 *
 * Three interrupts do the work: the receiver puts bytes into a ring, the
 * step timer makes every step at its exact time and the transmitter empties
 * the report ring. The main loop only assembles frames and acts on them;
 * between bytes it sleeps. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <stdint.h>

#include "board.h"
#include "pins.h"

#define BUSY_ON() (BUSY_PORT |= _BV(BUSY_BIT))
#define BUSY_OFF() (BUSY_PORT &= (uint8_t)~_BV(BUSY_BIT))

/* ---- the report ring: 256 bytes, indices wrap by themselves ---- */

static volatile uint8_t tx_ring[256];
static volatile uint8_t tx_head, tx_tail;

/* Called with interrupts off (from an interrupt or a cli section). */
static void report(uint8_t code, uint8_t is_tick) {
    const uint8_t waiting = (uint8_t)(tx_head - tx_tail);
    if (is_tick && waiting >= TICK_ROOM) return; /* the panel's counter undercounts */
    if (waiting == 255) return;                  /* cannot happen: see TICK_ROOM */
    /* An idle line takes the report at once; otherwise it queues behind
     * the others and the transmitter's interrupt sends it. */
    if (waiting == 0 && (UCSR0A & _BV(UDRE0))) {
        UDR0 = code;
        return;
    }
    tx_ring[tx_head++] = code;
    UCSR0B |= _BV(UDRIE0);
}

ISR(USART_UDRE_vect) {
    BUSY_ON();
    if (tx_head == tx_tail) {
        UCSR0B &= (uint8_t)~_BV(UDRIE0);
    } else {
        UDR0 = tx_ring[tx_tail++];
    }
    BUSY_OFF();
}

/* ---- the receive ring ---- */

static volatile uint8_t rx_ring[64];
static volatile uint8_t rx_head, rx_tail;

ISR(USART_RX_vect) {
    BUSY_ON();
    const uint8_t byte = UDR0;
    const uint8_t next = (uint8_t)((rx_head + 1) & 63);
    /* The main loop empties the ring within microseconds of each byte; a
     * full ring would mean a stalled loop, and the frame sync recovers. */
    if (next != rx_tail) {
        rx_ring[rx_head] = byte;
        rx_head = next;
    }
    BUSY_OFF();
}

/* ---- motors ---- */

enum { SELECTOR = 1, CARRIAGE = 2, PICKER = 3, PRESSER = 4 };

/* Which way the second sense turns each motor, in mechanism steps. */
static const int8_t second_sign[5] = {0, -1, +1, +1, +1};
static const uint16_t rates[5] = {0, RATE_SELECTOR, RATE_CARRIAGE, RATE_PICKER, RATE_PRESSER};
static const int16_t switch_at[4] = {0, SWITCH_SELECTOR, SWITCH_CARRIAGE, SWITCH_PICKER};

struct waiting_frame {
    uint8_t present;
    uint8_t lead;
    uint16_t count;
    uint8_t second;
};

struct motor {
    uint8_t active;
    uint8_t ticks;     /* one report per step (lead byte 31) */
    uint8_t end_code;  /* 0: none */
    uint8_t seeking;   /* turning until the switch closes */
    uint8_t fault_code; /* a seek that ends at its limit reports this; 0: the count's end */
    uint8_t switch_on;  /* its switch's closure, taken once it has held */
    uint8_t hold;       /* step ticks the switch has read closed, not yet taken */
    uint8_t held_steps; /* steps made meanwhile */
    int8_t sign;
    uint16_t left;     /* steps still to make (while seeking: the budget) */
    uint16_t err;      /* the step time's remainder, spread Bresenham-wise */
    uint16_t wait;     /* ticks to the next step */
    struct waiting_frame next;
};

static struct motor motors[5];
/* Where each motor stands, and whether that is known: the presser from
 * power-on (it must stand at its top), the others once they have met
 * their switch. */
static int16_t position[5];
static uint8_t known[5] = {0, 0, 0, 0, 1};
static uint8_t drivers_on;

static uint8_t switch_closed(uint8_t m) { return (SWITCH_PIN & _BV(SWITCH_BIT(m))) == 0; }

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
static uint16_t step_ticks(uint8_t m) {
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

/* Starts a move whose first step falls one step time from now. Interrupts off. */
static void start_move(uint8_t m, uint8_t lead, uint16_t count, uint8_t second) {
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
        case PRESSER: {
            const int16_t room = mo->sign > 0 ? PRESSER_STRING - position[m] : position[m] - PRESSER_TOP;
            const uint16_t r = room > 0 ? (uint16_t)room : 0;
            if (mo->left > r) mo->left = r;
            mo->end_code = mo->sign > 0 ? 220 : 200;
            break;
        }
        default:
            break;
    }
    if (mo->left == 0) { /* nothing to move: the end comes at once */
        mo->active = 0;
        finish(m);
        return;
    }
    set_dir(m, mo->sign);
    mo->err = 0;
    mo->wait = step_ticks(m);
    if (m <= PICKER && mo->hold == 0) { /* standing, the switch has settled */
        mo->switch_on = switch_closed(m);
        mo->held_steps = 0;
    }
    mo->active = 1;
    if (!(TCCR1B & _BV(CS11))) { /* the first motor to move starts the ticks afresh */
        TCNT1 = 0;
        TIFR1 = _BV(OCF1A);
        TCCR1B = _BV(WGM12) | _BV(CS11);
    }
}

/* The move of motor m has ended: its end report, if it has one. */
static void stop_all(void);

static void finish(uint8_t m) {
    struct motor* mo = &motors[m];
    if (mo->end_code) report(mo->end_code, 0);
    mo->active = 0;
    if (mo->seeking && mo->fault_code) { /* at the hard stop: nothing more turns */
        drivers_on = 0;
        ENABLE_PORT |= _BV(ENABLE_BIT);
        stop_all();
    }
}

static void apply(const uint8_t* f);

/* Frames that came in while the timer ticks wait for its next tick and are
 * acted on there, after that tick's steps: a step that falls due as a
 * frame lands is made before the frame, whatever the frame says. */
static uint8_t held[4][8];
static uint8_t held_head, held_tail;

/* ---- the step timer: Timer1 ticks at TICK_HZ, and every motor counts
 * its own ticks down to its next step ---- */

/* One step of motor m; true when the move has ended. */
static uint8_t step(uint8_t m) {
    struct motor* mo = &motors[m];
    position[m] += mo->sign;
    if (mo->ticks) report(m, 1);
    if (m <= PICKER && !mo->switch_on && mo->hold) ++mo->held_steps;
    if (mo->seeking && mo->left == 1) mo->end_code = mo->fault_code; /* no switch within the count or the limit */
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
    mo->seeking = 0;
    const uint16_t to_mark = (uint16_t)(SWITCH_REACH - mo->held_steps); /* >= 1: see SWITCH_HOLD_US */
    if (m != PICKER || mo->left >= to_mark) mo->left = to_mark;
    else mo->end_code = 0; /* the swing's count ends short of home */
}

/* Every step tick reads the switches; a closure is taken once it has held. */
static void sample_switches(void) {
    for (uint8_t m = 1; m <= PICKER; ++m) {
        struct motor* mo = &motors[m];
        if (!switch_closed(m)) {
            mo->switch_on = 0;
            mo->hold = 0;
            mo->held_steps = 0;
        } else if (!mo->switch_on && ++mo->hold >= SWITCH_HOLD_TICKS) {
            mo->switch_on = 1;
            mo->hold = 0;
            met_switch(m);
        }
    }
}

ISR(TIMER1_COMPA_vect) {
    BUSY_ON();
    uint8_t pulses = 0;
    /* Motor by motor, as the reports of one instant are ordered: a motor's
     * tick, its end report, then the next motor's. */
    for (uint8_t m = 1; m <= 4; ++m) {
        struct motor* mo = &motors[m];
        if (!mo->active || --mo->wait != 0) continue;
        pulses |= _BV(STEP_BIT(m));
        STEP_PORT |= _BV(STEP_BIT(m));
        if (!step(m)) {
            mo->wait = step_ticks(m);
            continue;
        }
        finish(m);
        if (mo->next.present) { /* the frame that waited starts on this step */
            mo->next.present = 0;
            start_move(m, mo->next.lead, mo->next.count, mo->next.second);
        }
    }
    /* The pulse has lasted since the first set: a few microseconds. */
    STEP_PORT &= (uint8_t)~pulses;
    sample_switches();
    while (held_tail != held_head) {
        apply(held[held_tail]);
        held_tail = (uint8_t)((held_tail + 1) & 3);
    }
    uint8_t moving = 0;
    for (uint8_t m = 1; m <= 4; ++m) moving |= motors[m].active | motors[m].hold;
    if (!moving) TCCR1B = _BV(WGM12); /* nothing moves: the timer stops, the board sleeps */
    BUSY_OFF();
}

/* ---- frames ---- */

static void stop_all(void) {
    for (uint8_t m = 1; m <= 4; ++m) {
        motors[m].active = 0;
        motors[m].next.present = 0;
    }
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

static void apply(const uint8_t* f) {
    const uint8_t lead = f[0], control = f[1];
    const int32_t steps = (int32_t)(f[3] - 1) * 255 + (f[4] - 1);
    drivers_on = (control & 2) != 0;
    if (drivers_on) ENABLE_PORT &= (uint8_t)~_BV(ENABLE_BIT);
    else ENABLE_PORT |= _BV(ENABLE_BIT);
    /* The reset line low stops everything; so do drivers switched off, and
     * while they are off no frame moves a motor. */
    if (!(control & 4) || !drivers_on) {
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
            mo->next.present = 0;
        } else { /* runs when this move ends; a later frame replaces it */
            mo->next.present = 1;
            mo->next.lead = lead;
            mo->next.count = count;
            mo->next.second = second;
        }
        return;
    }
    start_move(m, lead, count, second);
}

/* Eight bytes make a frame, the eighth always 0. A frame whose eighth byte
 * is not 0 means the count was lost: drop up to the next 0 and count afresh. */
static uint8_t frame[8];
static uint8_t filled;
static uint8_t resyncing;

static void take(uint8_t byte) {
    if (resyncing) {
        if (byte == 0) resyncing = 0;
        return;
    }
    frame[filled++] = byte;
    if (filled < 8) return;
    filled = 0;
    if (frame[7] != 0) {
        resyncing = 1;
        return;
    }
    cli();
    const uint8_t next = (uint8_t)((held_head + 1) & 3);
    if ((TCCR1B & _BV(CS11)) && next != held_tail) {
        for (uint8_t i = 0; i < 8; ++i) held[held_head][i] = frame[i];
        held_head = next;
    } else {
        apply(frame); /* nothing moves (or, never, four frames wait): at once */
    }
    sei();
}

int main(void) {
    STEP_DDR |= _BV(STEP_BIT(1)) | _BV(STEP_BIT(2)) | _BV(STEP_BIT(3)) | _BV(STEP_BIT(4));
    DIR_DDR_12 |= _BV(DIR_BIT_12(1)) | _BV(DIR_BIT_12(2));
    DIR_DDR_34 |= _BV(DIR_BIT_34(3)) | _BV(DIR_BIT_34(4));
    ENABLE_PORT |= _BV(ENABLE_BIT); /* drivers off until a frame turns them on */
    ENABLE_DDR |= _BV(ENABLE_BIT);
    BUSY_DDR |= _BV(BUSY_BIT);
    SWITCH_DDR &= (uint8_t)~(_BV(SWITCH_BIT(1)) | _BV(SWITCH_BIT(2)) | _BV(SWITCH_BIT(3)));
    SWITCH_PORT |= _BV(SWITCH_BIT(1)) | _BV(SWITCH_BIT(2)) | _BV(SWITCH_BIT(3));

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

    set_sleep_mode(SLEEP_MODE_IDLE);
    sei();
    for (;;) {
        cli();
        if (rx_head == rx_tail) {
            /* sei then sleep: no interrupt can slip in between the two. */
            sleep_enable();
            sei();
            sleep_cpu();
            sleep_disable();
            continue;
        }
        const uint8_t byte = rx_ring[rx_tail];
        rx_tail = (uint8_t)((rx_tail + 1) & 63);
        sei();
        take(byte);
    }
}
