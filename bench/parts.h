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
// Quick-stroke songs on fretlox-board over a pty: notes a second against
// the mechanism's limits, and the return line's load.
void benchPace(const std::string& dir);
// The tab window's paints on the display server and its share of playing.
void benchTabView(const std::string& self, const DisplayServer& display, const std::string& songPath);
// fretlox-bench --tab-paint-here: the tab of a 500-note song in this process;
// its first paint and scroll steps on one line.
int tabPaintHere(int argc, char* argv[]);

// The console playing a song on --simulate in a process of its own on the
// display server, with "Fretlox tab" open or not.
struct PlayFigures {
    bool played = false;
    double cpuPercent = 0;
    double busiestSecondPercent = 0;
    double switchesPerSecond = 0;
    double wallMs = 0;
    int peakPaintsPerSecond = 0;
};
struct Screen;
PlayFigures playOnDisplay(const std::string& self, const Screen& screen, const std::string& song, bool tab = false);
// The firmware's worst step interrupt, in the emulator; elfPath: its ELF.
void benchFirmwareInterrupt(const std::string& elfPath);
// Live MIDI through JACK's dummy driver, on the in-process board and on fretlox-board over a pty.
void benchLive(const std::string& dir);

}  // namespace fretlox::bench
