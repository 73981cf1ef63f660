// The board firmware's step interrupt at its worst, in the emulator.
#include "parts.h"

#include "avr/AvrBoard.h"
#include "avr/Conformance.h"
#include "bench.h"

namespace fretlox::bench {

// The longest time any interrupt holds the busy pin on the aligned-ends
// script: four motors ticking, their moves ending at one instant with a
// frame waiting behind each. A tick is 800 cycles; the interrupt counts a
// tick that fell due meanwhile right after, so none is lost while it stays under two.
void benchFirmwareInterrupt(const std::string& elfPath) {
    std::string why;
    auto board = AvrBoard::load(elfPath, &why);
    if (!board) {
        addRow("Firmware step interrupt, aligned move ends (emulator; worst cycles)", "not run: " + why, "", "", false);
        return;
    }
    for (const ScriptFrame& f : AlignedEndsScript().frames)
        for (const uint8_t b : f.frame) board->sendAt(AvrBoard::cyclesOfUs(static_cast<double>(f.atUs)), b);
    const bool ran = board->runTo(AvrBoard::cyclesOfUs(1.5e6));
    const auto worst = static_cast<double>(board->worstInterruptCycles());
    addRow("Firmware step interrupt, aligned move ends (emulator; worst cycles / us)",
           ran ? formatFigures("%.0f / %.1f", worst, AvrBoard::usOfCycles(board->worstInterruptCycles())) : "crashed",
           "1,834 cycles (114.6 us) before the interrupt only stepped", "under 1,400 cycles (under two ticks)",
           ran && worst < 1400);
}

}  // namespace fretlox::bench
