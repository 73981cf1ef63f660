// fretlox-bench: measures the console against side-by-side baselines in the
// same run and prints one table. Run with ./dev bench.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench.h"
#include "corpus/Corpus.h"
#include "parts.h"

using namespace fretlox;
using namespace fretlox::bench;

namespace {

// True when every figure met its target.
bool printTable() {
    std::printf("| Figure | Fretlox | Side by side | Target | Met |\n|---|---|---|---|---|\n");
    bool all = true;
    for (const Row& r : rows()) {
        std::printf("| %s | %s | %s | %s | %s |\n", r.what.c_str(), r.measured.c_str(), r.baseline.c_str(),
                    r.target.c_str(), r.met ? "yes" : "no");
        all = all && r.met;
    }
    return all;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "-h" || mode == "--help") {
        // Asked how to run it, the bench runs nothing: the whole run takes minutes.
        std::printf("usage: fretlox-bench [--only PART] [SONG]\n"
                    "Measures the console against side-by-side baselines and prints one table.\n"
                    "PART picks the figures whose part name holds it: latency, startup, timers idle,\n"
                    "parse, import, arrange, flood, reports, playing, batches, notes, sound, render,\n"
                    "pace, tab, firmware, live.\n");
        return 0;
    }
    if (mode == "--play-here" && argc > 2) return playHere(argc, argv);
    if (mode == "--tab-paint-here") return tabPaintHere(argc, argv);
    if (mode == "--write-corpus" && argc > 2) {
        // The arranger's corpus as files, for fretlox-import.
        for (const corpus::Tune& tune : corpus::MakeCorpus()) {
            const std::filesystem::path path = std::filesystem::path(argv[2]) / tune.name;
            std::ofstream file(path, std::ios::binary);
            file << tune.bytes;
            if (!file.flush()) {
                std::fprintf(stderr, "fretlox-bench: %s could not be written\n", path.string().c_str());
                return 1;
            }
            std::printf("%s: %s\n", tune.name.c_str(), tune.what.c_str());
        }
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(scratchConfig()));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(scratchConfig()));
    QApplication app(argc, argv);
    const std::string dir = QCoreApplication::applicationDirPath().toStdString();
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    // Started at the first figure that needs it. The first frame is read off
    // the screen, which only an Xvfb of the bench's own keeps black and bare.
    std::unique_ptr<DisplayServer> ownServer, userServer;
    const auto ownDisplay = [&]() -> const DisplayServer& {
        if (!ownServer) ownServer = std::make_unique<DisplayServer>(true);
        return *ownServer;
    };
    const auto display = [&]() -> const DisplayServer& {
        const char* given = std::getenv("DISPLAY");
        if (!given || !*given) return ownDisplay();
        if (!userServer) userServer = std::make_unique<DisplayServer>();
        return *userServer;
    };
    const std::string fretlox = dir + "/fretlox";
    // fretlox-bench [--only PART] [SONG]: PART picks the figures whose part
    // name contains it (latency, startup, timers, parse, import, arrange, flood,
    // reports, playing, batches, notes, sound, render, pace, tab, firmware, live).
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string only;
    if (args.size() >= 2 && args[0] == "--only") {
        only = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    const std::string song = !args.empty() ? args[0] : dir + "/songs/twinkle-twinkle.song";
    const std::pair<const char*, std::function<void()>> parts[] = {
        {"latency", [&] { benchLatency(dir + "/fretlox-bench-reflector"); }},
        {"startup", [&] { benchStartup(dir, ownDisplay()); }},
        {"timers idle", [&] { benchTimersAndIdle(fretlox); }},
        {"parse", [] { benchParse(); }},
        {"import", [&] { benchImport(dir); }},
        {"arrange", [&] { benchArrange(song); }},
        {"flood", [] { benchMonitorFlood(); }},
        {"reports", [&] { benchReportCost(dir + "/fretlox-bench-reflector"); }},
        {"playing", [&] { benchPlayingCpu(self, dir, song, display()); }},
        {"batches", [] { benchLinkBatches(); }},
        {"notes", [&] { benchNoteOverhead(song); }},
        {"sound", [] { benchLiveSound(); }},
        {"render", [&] { benchRenderSpeed(dir); }},
        {"pace", [&] { benchPace(dir); }},
        {"tab", [&] { benchTabView(self, display(), song); }},
#ifdef FRETLOX_FIRMWARE_ELF
        {"firmware", [] { benchFirmwareInterrupt(FRETLOX_FIRMWARE_ELF); }},
#endif
        {"live", [&] { benchLive(dir); }},
    };
    std::fprintf(stderr, "fretlox-bench: several minutes (--only PART runs one part)...\n");
    for (const auto& [name, run] : parts)
        if (only.empty() || std::string(name).find(only) != std::string::npos) run();
    std::error_code ignored;
    std::filesystem::remove_all(scratchConfig(), ignored);
    return printTable() ? 0 : 1;
}
