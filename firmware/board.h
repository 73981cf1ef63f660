/* What the board is made of: clock, line, motors and switches, in the
 * mechanism's own step coordinates (the ones the console's position tables
 * use). One header, so a builder with other motors or other wiring edits
 * numbers here and nowhere else. */
#ifndef FRETLOX_BOARD_H
#define FRETLOX_BOARD_H

#define BOARD_CLOCK_HZ 16000000UL
#define BOARD_BAUD 9600UL

/* Steps per second of motors 1..4: selector, carriage, picker, presser. */
#define RATE_SELECTOR 400
#define RATE_CARRIAGE 800
#define RATE_PICKER 300
#define RATE_PRESSER 600

/* The step timer counts the clock divided by 8 (2 MHz) and ticks every
 * 50 us; each step falls on the tick after its exact time. */
#define TIMER_HZ 2000000UL
#define TICK_HZ 20000UL
/* How long each STEP pulse stays high, ended by Timer2's compare whatever
 * else the chip is doing. The drivers want 1 us (A4988) or 1.9 us
 * (DRV8825); the compare interrupt's entry adds about a microsecond. */
#define PULSE_US 2
#define PULSE_COUNTS (PULSE_US * TIMER_HZ / 1000000UL)
#if PULSE_US < 2 || PULSE_US > 5
#error "PULSE_US must lie between 2 and 5"
#endif

/* Where the switches sit, in steps: the selector's one step past string 1,
 * the carriage's 319 steps from fret 1, the picker's at home. A switch is
 * closed while its motor stands within SWITCH_REACH steps of it; a homing
 * run that finds it closed goes SWITCH_REACH steps further, to its middle. */
#define SWITCH_SELECTOR (-1)
#define SWITCH_CARRIAGE 319
#define SWITCH_PICKER 0
#define SWITCH_REACH 2
/* A closure counts once the switch has read closed on every step tick for
 * SWITCH_HOLD_US: a spike of noise on the line (a motor's wiring beside it)
 * is shorter, a real closure holds while the motor crosses five steps. The
 * closure is taken before the motor reaches the switch's middle, so the
 * hold must be shorter than SWITCH_REACH steps of the fastest motor with a
 * switch; steps made while it held are counted in. */
#define SWITCH_HOLD_US 2000UL
#define SWITCH_HOLD_TICKS (SWITCH_HOLD_US * TICK_HZ / 1000000UL)
#if SWITCH_HOLD_US * RATE_SELECTOR >= SWITCH_REACH * 1000000UL || \
    SWITCH_HOLD_US * RATE_CARRIAGE >= SWITCH_REACH * 1000000UL || \
    SWITCH_HOLD_US * RATE_PICKER >= SWITCH_REACH * 1000000UL
#error "SWITCH_HOLD_US must be shorter than SWITCH_REACH steps of each motor with a switch"
#endif
#if SWITCH_HOLD_TICKS > 255
#error "SWITCH_HOLD_TICKS must fit a byte"
#endif
/* A homing run that has not found its switch within its motor's whole
 * travel and a margin has met its hard stop: the switch is not wired or
 * the motor does not turn. The drivers go off and the board reports the
 * motor's SEEK_FAULT code, which no console takes for anything else. The
 * selector spans 91 steps (its switch to string 6), the carriage 2,301
 * (fret 1 to fret 12 and its switch between), the picker 30 (home to the
 * right end of its swing). */
#define SEEK_SELECTOR 128
#define SEEK_CARRIAGE 2560
#define SEEK_PICKER 64
#define SEEK_FAULT_SELECTOR 101
#define SEEK_FAULT_CARRIAGE 121
#define SEEK_FAULT_PICKER 141

/* The presser's limits are counted steps from its top. A reset forgets
 * where it stands (it may be down on the string), so the first lift after
 * one runs until the optional top switch closes, or SEEK_PRESSER steps,
 * its whole travel and a margin, into the top stop, whatever its count;
 * a press before that lift moves nothing and reports PRESSER_UNKNOWN. */
#define PRESSER_TOP 0
#define PRESSER_STRING 219
#define SEEK_PRESSER 240
#define PRESSER_UNKNOWN 150

/* What the board says after any reset: HELLO, then its version, 10 times
 * the major number plus the minor. */
#define HELLO 230
#define FIRMWARE_VERSION 20
/* A frame that held a byte the UART flagged (a framing error or an
 * overrun) is dropped, and this is reported in its place. */
#define LINE_ERROR 240

/* The watchdog resets a firmware that has stopped running its main loop;
 * through the reset the ENABLE pull-up holds the drivers off. */
#define WATCHDOG_TIMEOUT WDTO_120MS

/* Reports wait in a ring of 256 bytes. A motor's step tick is dropped
 * while TICK_ROOM_EACH of its ticks are waiting, so the end and stage
 * reports always find room (no more than a handful can ever wait at once,
 * because frames come in eight times slower than reports go out), and
 * motors that tick faster than the line carries share it evenly, whatever
 * microsecond their steps fall on. */
#define TICK_ROOM_EACH 60

#endif
