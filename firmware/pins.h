/* The pin map (ATmega328P, pin names of the common 16 MHz boards in
 * brackets). docs/firmware.md shows the same table and the wiring. */
#ifndef FRETLOX_PINS_H
#define FRETLOX_PINS_H

#include <avr/io.h>

/* STEP of motors 1..4: PD2..PD5 (D2..D5), one port, one write. */
#define STEP_PORT PORTD
#define STEP_DDR DDRD
#define STEP_BIT(m) (2 + (m) - 1)

/* DIR of motors 1..4: PD6 (D6), PD7 (D7), PB0 (D8), PB1 (D9). High turns
 * the motor its second way (selector to string 1, carriage to fret 12,
 * picker right, presser down). */
#define DIR_PORT_12 PORTD
#define DIR_DDR_12 DDRD
#define DIR_BIT_12(m) (6 + (m) - 1)
#define DIR_PORT_34 PORTB
#define DIR_DDR_34 DDRB
#define DIR_BIT_34(m) ((m) - 3)

/* The drivers' shared ENABLE, active low: PB2 (D10). */
#define ENABLE_PORT PORTB
#define ENABLE_DDR DDRB
#define ENABLE_BIT 2

/* Homing switches to ground, inputs with pull-ups (closed reads 0):
 * selector PC0 (A0), carriage PC1 (A1), picker PC2 (A2). */
#define SWITCH_PORT PORTC
#define SWITCH_PIN PINC
#define SWITCH_DDR DDRC
#define SWITCH_BIT(m) ((m) - 1)
/* The presser's top switch, optional, on PC3 (A3) the same way: closed at
 * the top. Unfitted, the pull-up reads it open and the step limit serves. */

/* High while an interrupt runs: PB5 (D13, the on-board light). A scope on
 * it shows the interrupt load; the emulator measures it. */
#define BUSY_PORT PORTB
#define BUSY_DDR DDRB
#define BUSY_BIT 5

#endif
