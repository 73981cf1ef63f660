// The parts of fretlox-bench, each adding its rows to the table; main()
// picks them by name (--only PART).
#pragma once

#include <string>

namespace fretlox::bench {

class DisplayServer;

void benchLatency(const std::string& reflector);
void benchStartup(const std::string& dir, const DisplayServer& display);
// The timers and the idle console, which share a minute: both mostly sleep.
void benchTimersAndIdle(const std::string& fretlox);
void benchParse();
void benchImport(const std::string& dir);
void benchArrange(const std::string& songPath);
void benchMonitorFlood();
void benchReportCost(const std::string& reflector);
void benchPlayingCpu(const std::string& self, const std::string& dir, const std::string& songPath,
                     const DisplayServer& display);
// fretlox-bench --play-here SONG: the console on --simulate in this process,
// on whatever platform it was started with; the figures on one line.
int playHere(int argc, char* argv[]);
void benchLinkBatches();
void benchNoteOverhead(const std::string& songPath);
void benchLiveSound();
void benchRenderSpeed(const std::string& dir);
// Live MIDI through JACK's dummy driver, on the in-process board and on fretlox-board over a pty.
void benchLive(const std::string& dir);

}  // namespace fretlox::bench
