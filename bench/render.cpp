// Rendering a song to WAV, in process and through fretlox-render.
#include "parts.h"

#include <filesystem>
#include <fstream>
#include <variant>

#include "bench.h"
#include "core/Messages.h"
#include "core/song/SongFile.h"
#include "sound/SongSound.h"
#include "timeline/SongTimeline.h"

namespace fretlox::bench {

namespace {

// About three minutes of music: notes across the neck, 400 ms each.
std::string threeMinuteText() {
    std::string text = "Title: Three minutes\r\nfree\r\nfree\r\n";
    for (int i = 0; i < 75; ++i)
        text += std::to_string((i * 5) % 13) + "\t" + std::to_string(1 + (i * 7) % 6) + "\t400\tla;\r\n";
    return text;
}
Song threeMinuteSong() { return std::get<Song>(ParseSong(threeMinuteText())); }
}  // namespace

// fretlox-render's work on a three-minute song: play it in virtual time,
// render the strings and write the WAV file.
void benchRenderSpeed(const std::string& dir) {
    const Song song = threeMinuteSong();
    const std::string path = (std::filesystem::temp_directory_path() / "fretlox-bench-render.wav").string();
    std::vector<double> wallMs, playMs;
    SongSound sound;
    for (int run = 0; run < 3; ++run) {
        auto t0 = Clock::now();
        sound = WriteSongSound(song, path);
        wallMs.push_back(elapsedMs(t0));
        t0 = Clock::now();
        PlayInVirtualTime(song);
        playMs.push_back(elapsedMs(t0));
    }
    std::filesystem::remove(path);
    const double speed = sound.soundMs / median(wallMs);
    // fretlox-render on the same song, as a whole process.
    const auto scratch = std::filesystem::path(scratchConfig());
    const std::string songFile = (scratch / "three-minutes.song").string(), wav = (scratch / "three-minutes.wav").string();
    {
        std::ofstream write(songFile, std::ios::binary);
        write << threeMinuteText();
    }
    std::vector<double> wholeMs;
    for (int i = 0; i < 4; ++i)
        if (const double ms = timeProcessMs({dir + "/fretlox-render", songFile, "-o", wav}); ms > 0 && i > 0)
            wholeMs.push_back(ms);
    const double wholeSpeed = wholeMs.size() == 3 ? sound.soundMs / median(wholeMs) : 0;
    addRow("Rendering a " + FormatMinutes(sound.soundMs) +
               " song to WAV (fretlox-render, whole process from exec to exit; x real time)",
           formatFigures("%.0f", wholeSpeed),
           formatFigures("in process %.0f x: %.0f ms in all, of which %.0f ms playing it in virtual time", speed,
                         median(wallMs), median(playMs)),
           ">= 50", sound.written && wholeSpeed >= 50);
}
}  // namespace fretlox::bench
