/*
 * Turns the command line into a request, has the MIDI file imported, and writes the resulting song
 * parts, a text tablature, or both. Reading the arguments ends either in a filled request or in an
 * exit status, and a status ends the command before the MIDI file is read. With a request, control
 * goes either to the voice listing, which writes no file, or to the import, then the tab if one
 * was named, then the song parts. An empty song or tab name is the signal that this output isn't
 * wanted. Reports go to the first stream and refusals to the second, each refusal here returning
 * 2.
 */
#include "import/ImportCommand.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <variant>

#include "command/ToolCommand.h"
#include "core/motion/RobotSettings.h"
#include "core/song/ReadFile.h"
#include "import/MelodyImport.h"
#include "import/TuneArrangement.h"
#include "tab/TextTab.h"
#include "output/OutputFile.h"

namespace fretlox {
namespace {

// The robot's settings with their defaults and limits as RobotSettings.h
// holds them, so the help cannot tell another story.
const std::string kUsage =
    "usage: fretlox-import IN.mid [-o OUT.song] [--voice TRACK[:CHANNEL]] [--track N] [--channel N]\n"
    "                      [--transpose N|auto] [--tempo P|auto] [--keep all|WEIGHT%] [--window MS]\n"
    "                      [--swing MS] [--stroke STEPS] [--legato]\n"
    "       fretlox-import IN.mid --list\n"
    "       fretlox-import IN.mid --tab OUT.txt [-o OUT.song] [OPTIONS...]\n"
    "\n"
    "Takes the tune of a MIDI or karaoke file (.mid, .midi, .kar) and writes a song\n"
    "the robot plays with quick strokes: each note it can land on time (within the\n"
    "landing window) at the place on the neck that lets it, the others dropped by\n"
    "their weight in the tune, each line's length measured by playing the song on\n"
    "the simulated robot.\n"
    "\n"
    "  -o OUT.song        where to write (or --output OUT.song; default: IN's name with .song,\n"
    "                     in the current folder)\n"
    "  --list             print every voice of the file, the tune marked, and write nothing\n"
    "  --voice T[:C]      take the tune from track T (from 1), channel C (1 to 16) if given;\n"
    "                     default: the voice that looks most like the tune (the report says\n"
    "                     how sure the choice is)\n"
    "  --track N          take the tune from track N (from 1)\n"
    "  --channel N        ... from channel N (1 to 16)\n"
    "  --transpose N|auto shift by N semitones, or (the default) by the shift that fits the\n"
    "                     neck best and keeps off fret 12\n"
    "  --tempo P          play at P % of the file's tempo (1 to 400); default: the fastest\n"
    "                     from " + std::to_string(kSlowestOwnTempoPercent) + " to 100 % at which the kept notes carry " +
    std::to_string(std::lround(100 * kDefaultKeptWeight)) + " % of the tune's\n"
    "                     weight (on the beat, long, first of a phrase weigh most)\n"
    "  --keep all         keep every note: at the fastest tempo up to 100 % that lands them\n"
    "                     all on time, or at --tempo P with the late ones late\n"
    "  --keep WEIGHT%     the fastest tempo whose kept notes carry WEIGHT % (1 to 100)\n"
    "  --tempo auto       the same as --keep all\n"
    "  --window MS        a kept note lands within MS of its time (" + std::to_string(kMinLandingWindowMs) + " to " +
    std::to_string(kMaxLandingWindowMs) + ", default " + std::to_string(static_cast<int>(kOnTimeMs)) + ")\n"
    "  --swing MS         the robot's swing time (default: the simulated robot's, " + std::to_string(kDefaultSwingMs) +
    " ms)\n"
    "  --stroke STEPS     the robot's presser stroke (" + std::to_string(kMinQuickLiftSteps) + " to " +
    std::to_string(kMaxQuickLiftSteps) + ", default " + std::to_string(kDefaultQuickLiftSteps) + ")\n"
    "  --legato           mark the song to be played legato: each note rings until the robot\n"
    "                     must leave it for the next, the plucks at the same times\n"
    "  --tab OUT.txt      write the arrangement as text tablature, the dropped notes in\n"
    "                     parentheses; the song is then written only where -o names it\n"
    "  -h, --help         print this usage and exit\n"
    "\n"
    "A tune of more than 500 notes becomes numbered parts, OUT-1.song, OUT-2.song, ...\n";

// What the command line asked for. After reading, `midi` is never empty, and at least one of
// `song` and `tab` is set. An empty `song` means the tab alone is written, so code that builds
// paths from `song` must come after that case has been handled.
struct Request {
    std::string midi;
    std::string song;
    std::string tab;
    bool list = false;
    ImportOptions options;
};

// The request, or the exit status with the usage printed on `out` or the
// refusal on `err`.
std::variant<Request, int> readArguments(const std::vector<std::string>& args, std::ostream& out,
                                         std::ostream& err) {
    // The option callbacks below hold references to this request and to the local helpers, and
    // they run inside command.read(). That call must therefore stay in this function, after the
    // last option is added.
    Request request;
    ImportOptions& o = request.options;
    ToolCommand command({"fretlox-import", kUsage, "fretlox-import IN.mid [-o OUT.song] [OPTIONS...], or IN.mid --list",
                         [](const std::string& name) { return "one file at a time: '" + name + "' is a second one"; }});
    CLI::App& app = command.app;
    app.add_option("IN.mid", request.midi);
    app.add_option_function<std::string>("-o,--output", [&](const std::string& name) { request.song = name; })
        ->check(Takes("needs a file name", [](const std::string& name) { return !name.empty(); }));
    // Used as a check for options whose callback dereferences the same reading. CLI11 runs an
    // option's checks before its callback, so the callback finds a value there. A new option that
    // dereferences a reading needs a matching check. This one asks only whether the text is a
    // number and sets no range.
    const auto whole = [](const std::string& text) { return ReadWholeNumber(text).has_value(); };
    app.add_option_function<std::string>("--track", [&](const std::string& text) {
           o.melody.trackNumber = *ReadWholeNumber(text);
       })->check(Takes("needs a number", whole));
    app.add_option_function<std::string>("--channel", [&](const std::string& text) {
           o.melody.channelNumber = *ReadWholeNumber(text);
       })->check(Takes("needs a number", whole));
    app.add_option_function<std::string>("--transpose", [&](const std::string& text) {
           // Assigned both ways, so a number also switches the automatic shift off: "-5" gives
           // false and a shift of -5, while "auto" gives true and leaves the semitones untouched.
           o.melody.autoTranspose = text == "auto";
           if (!o.melody.autoTranspose) o.melody.transposeSemitones = *ReadWholeNumber(text);
       })->check(Takes("needs a number of semitones or auto",
                       [&](const std::string& text) { return text == "auto" || whole(text); }));
    const auto tempoPercent = [](const std::string& text) {
        // The reading is tested before it is dereferenced, so text that isn't a number is refused
        // in the same way as one out of range. Both limits are themselves accepted.
        const auto percent = ReadWholeNumber(text);
        return percent && *percent >= kMinImportTempoPercent && *percent <= kMaxImportTempoPercent;
    };
    app.add_option_function<std::string>("--tempo", [&](const std::string& text) {
           if (text == "auto") {
               // The tempo that lands every note, as before the arranger.
               o.tempoPercent = std::nullopt;
               // Clearing the tempo leaves the import to find one, and keepAll makes it look for
               // one that lands the whole tune. "--keep all" sets only the second of these, which
               // is why it can be combined with a fixed "--tempo P".
               o.keepAll = true;
           } else {
               o.tempoPercent = *ReadWholeNumber(text);
           }
       })->check(Takes("needs a percentage from " + std::to_string(kMinImportTempoPercent) + " to " +
                           std::to_string(kMaxImportTempoPercent) + " or auto",
                       [&](const std::string& text) { return text == "auto" || tempoPercent(text); }));
    const auto within = [](int low, int high) {
        // The limits are captured by value because the returned check is used after this call has
        // ended, when references to `low` and `high` would dangle.
        return [low, high](const std::string& text) {
            const auto number = ReadWholeNumber(text);
            return number && *number >= low && *number <= high;
        };
    };
    // "80%" or "80": the share of the tune's weight the kept notes carry.
    const auto weightPercent = [](std::string text) -> std::optional<int> {
        // Takes off a single trailing percent sign, so "80%" and "80" both read as 80. The
        // emptiness test has to come first, since back() on an empty string is undefined.
        if (!text.empty() && text.back() == '%') text.pop_back();
        const auto percent = ReadWholeNumber(text);
        if (!percent || *percent < 1 || *percent > 100) return std::nullopt;
        return static_cast<int>(*percent);
    };
    app.add_option_function<std::string>("--keep", [&](const std::string& text) {
           // "all" has to be told apart before weightPercent is dereferenced, as it has no reading
           // there. A share is stored as a fraction: "80%" becomes 0.8.
           if (text == "all") o.keepAll = true;
           else o.keptWeight = *weightPercent(text) / 100.0;
       })->check(Takes("takes all or a share of the weight from 1 to 100 %", [&](const std::string& text) {
           return text == "all" || weightPercent(text).has_value();
       }));
    app.add_option_function<std::string>("--window", [&](const std::string& text) {
           o.windowMs = static_cast<int>(*ReadWholeNumber(text));
       })->check(Takes("needs a time in ms from " + std::to_string(kMinLandingWindowMs) + " to " +
                           std::to_string(kMaxLandingWindowMs),
                       within(kMinLandingWindowMs, kMaxLandingWindowMs)));
    // TRACK or TRACK:CHANNEL, as --list numbers them.
    // The channel 0 when none is given.
    const auto voiceOf = [](const std::string& text) -> std::optional<std::pair<int, int>> {
        // "3:2" has its colon at 1 and gives track 3, channel 2. Without a colon, find returns
        // npos and substr(0, npos) is the whole text, so "3" is read as the track and gives {3,
        // 0}.
        const size_t colon = text.find(':');
        const auto track = ReadWholeNumber(text.substr(0, colon));
        if (!track || *track < 1 || *track > 65535) return std::nullopt;
        if (colon == std::string::npos) return std::pair{*track, 0};
        const auto channel = ReadWholeNumber(text.substr(colon + 1));
        // A written channel 0 is refused here, so a 0 in the result can only mean that no channel
        // was given.
        if (!channel || *channel < 1 || *channel > 16) return std::nullopt;
        return std::pair{*track, *channel};
    };
    app.add_option_function<std::string>("--voice", [&](const std::string& text) {
           const auto [track, channel] = *voiceOf(text);
           o.melody.trackNumber = track;
           // The 0 that stands for no channel becomes an empty optional. This also overwrites a
           // channel set earlier, so a track given alone isn't narrowed by it.
           o.melody.channelNumber = channel ? std::optional<int>(channel) : std::nullopt;
       })->check(Takes("needs a track from 1, or TRACK:CHANNEL with a channel from 1 to 16",
                       [&](const std::string& text) { return voiceOf(text).has_value(); }));
    app.add_option_function<std::string>("--swing", [&](const std::string& text) {
           o.swingMs = *ReadWholeNumber(text);
       })->check(Takes("needs a time in ms from " + std::to_string(kMinSwingMs) + " to " + std::to_string(kMaxSwingMs),
                       within(kMinSwingMs, kMaxSwingMs)));
    app.add_option_function<std::string>("--stroke", [&](const std::string& text) {
           o.quickLiftSteps = *ReadWholeNumber(text);
       })->check(Takes("needs a number of steps from " + std::to_string(kMinQuickLiftSteps) + " to " +
                           std::to_string(kMaxQuickLiftSteps),
                       within(kMinQuickLiftSteps, kMaxQuickLiftSteps)));
    app.add_option_function<std::string>("--tab", [&](const std::string& name) { request.tab = name; })
        ->check(Takes("needs a file name", [](const std::string& name) { return !name.empty(); }));
    app.add_flag_callback("--list", [&] { request.list = true; });
    // Long tunes are split without asking now; the flag of before still reads.
    app.add_flag_callback("--split", [&] { o.split = true; });
    app.add_flag_callback("--legato", [&] { o.strokes = StrokeMode::Legato; });
    // The callbacks fill the request during this call, so the tests and the default name below
    // must follow it. A status coming back means the run ends here, as after the help or a refused
    // argument.
    if (const auto status = command.read(args, out, err)) return *status;
    if (request.midi.empty()) return command.refuse("no MIDI file given", err);
    // The default name applies only when neither output was named; with --tab alone the song stays
    // empty, and the caller takes that as no song to write. stem() drops the folder as well as the
    // extension, so "tunes/air.mid" becomes "air.song" in the current folder.
    if (request.song.empty() && request.tab.empty())
        request.song = std::filesystem::path(request.midi).stem().string() + ".song";
    return request;
}

// Where part `part` (from 1) of `parts` goes: the name itself for a song in
// one part, else the name with the part's number before the extension.
std::string partPath(const std::string& song, size_t part, size_t parts) {
    // A one-part song keeps its name exactly as given, even without an extension. With three
    // parts, part 2 of "out/air.song" is "out/air-2.song", and part 2 of plain "air" is
    // "air-2.song".
    if (parts == 1) return song;
    const std::filesystem::path path(song);
    std::filesystem::path numbered = path.parent_path() / (path.stem().string() + "-" + std::to_string(part));
    return numbered.string() + (path.has_extension() ? path.extension().string() : ".song");
}

// Whether two names lead to one existing file, by links or different spellings too. When the file
// system can't tell, as when a name doesn't exist yet, the error is swallowed and the answer is
// false. Two new files with equal names thus count as different here, and a caller that cares must
// compare the names as well.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

// Every part written as the renderer writes its sound, beside its place,
// and put in place only once all of them are on the drive, so a refusal or
// a failed write leaves each file there as it was. False, with the file and
// the reason in `why`, when one is refused or fails.
bool writeParts(const std::vector<std::string>& texts, const std::string& song, std::string* why) {
    // Works in three passes: settle the places, write and finish the files, then commit them. Keep
    // them apart, since a commit moved into the writing loop would replace earlier parts before a
    // later one had been written.
    const size_t parts = texts.size();
    // Each place checked before a byte is written, and no two parts on one
    // file: the later one's part file would take the earlier one's.
    std::vector<std::string> places;
    for (size_t p = 0; p < parts; ++p) {
        const std::string path = partPath(song, p + 1, parts);
        std::string reason;
        const std::optional<std::string> place = OutputFilePlace(path, &reason);
        if (!place) {
            *why = path + " not written: " + reason;
            return false;
        }
        // `places` holds exactly the p entries before this part, so each pair is compared once.
        // Equal strings catch places where no file exists yet; sameFile catches differently named
        // places that lead to one existing file.
        for (size_t q = 0; q < p; ++q) {
            if (places[q] == *place || sameFile(places[q], *place)) {
                *why = path + " not written: " + partPath(song, q + 1, parts) +
                       " leads to the same file, and each part needs one of its own";
                return false;
            }
        }
        places.push_back(*place);
    }
    // All the files are held open together in one vector because they must last from the writing
    // pass to the commit pass.
    std::vector<OutputFile> files(parts);
    for (size_t p = 0; p < parts; ++p) {
        std::string reason;
        // The steps run left to right and stop at the first that fails, so `reason` belongs to
        // that step and the later ones aren't tried.
        if (!files[p].open(partPath(song, p + 1, parts), &reason) || !files[p].write(texts[p], &reason) ||
            !files[p].finish(&reason)) {
            *why = partPath(song, p + 1, parts) + " not written: " + reason;
            return false;
        }
    }
    // From here on the parts reach their places one by one. If part 3 fails, parts 1 and 2 are
    // already there, and the message says so.
    for (size_t p = 0; p < parts; ++p) {
        std::string reason;
        if (!files[p].commit(&reason)) {
            *why = partPath(song, p + 1, parts) + " not written: " + reason;
            if (p > 0) *why += " (the parts before it were written)";
            return false;
        }
    }
    return true;
}

}  // namespace

int ImportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::variant<Request, int> reading = readArguments(args, out, err);
    if (const int* status = std::get_if<int>(&reading)) return *status;
    // Points into `reading`, which therefore has to live until the end of the function.
    const Request* request = &std::get<Request>(reading);
    std::string why;
    // Listing comes before the import and returns, so the import options and output names have no
    // effect on it.
    if (request->list) {
        const auto read = ReadWholeFile(request->midi, kMaxMidiFileBytes);
        if (const auto* failure = std::get_if<ReadFailure>(&read)) {
            err << "fretlox-import: " << request->midi << ": " << failure->why << ".\n";
            return 2;
        }
        const auto listed = ListVoicesText(std::get<std::string>(read));
        if (const auto* error = std::get_if<ImportError>(&listed)) {
            err << "fretlox-import: " << request->midi << ": " << error->message << "\n";
            return 2;
        }
        out << std::get<std::string>(listed);
        return 0;
    }
    // Read once: the tab's bars and beats come from the very bytes imported.
    const auto read = ReadWholeFile(request->midi, kMaxMidiFileBytes);
    if (const auto* failure = std::get_if<ReadFailure>(&read)) {
        err << "fretlox-import: " << request->midi << " not imported: " << failure->why << ".\n";
        return 2;
    }
    // A reference into `read`, not a copy; `imported` below refers into `result` in the same way.
    // Both variants must stay alive and unchanged while the outputs are made.
    const std::string& bytes = std::get<std::string>(read);
    ImportResult result = ImportMidi(bytes, std::filesystem::path(request->midi).filename().string(), request->options);
    if (const auto* error = std::get_if<ImportError>(&result)) {
        err << "fretlox-import: " << request->midi << " not imported: " << error->message;
        err << "\n";
        return 2;
    }
    const ImportedSongs& imported = std::get<ImportedSongs>(result);
    if (!request->tab.empty()) {
        // Tested before the tab is opened, because committing it would put the tablature where the
        // source was. A tab name that doesn't exist yet passes, as sameFile is then false.
        if (sameFile(request->midi, request->tab)) {
            err << "fretlox-import: the tab " << request->tab << " is the MIDI file itself; name another file\n";
            return 2;
        }
        std::string text;
        const std::vector<TabInput> tabs = TabsOf(imported, ArrangementOf(imported, bytes));
        // The line break goes before each tab except the first, so three parts get two separators
        // and a single one gets none.
        for (size_t p = 0; p < tabs.size(); ++p) text += (p ? "\n" : "") + TextTab(LayOutTab(tabs[p]));
        OutputFile file;
        std::string reason;
        if (!file.open(request->tab, &reason) || !file.write(text, &reason) || !file.finish(&reason) ||
            !file.commit(&reason)) {
            err << "fretlox-import: " << request->tab << " not written: " << reason << "\n";
            return 2;
        }
        // Reached with an empty song only when --tab was given without -o, since otherwise a
        // default name was filled in. The report is printed here because the printing below is
        // skipped.
        if (request->song.empty()) {
            out << ReportText(imported.report) << "Wrote " << request->tab << "\n";
            return 0;
        }
    }
    const size_t parts = imported.texts.size();
    // The names tested are those partPath will produce, not the name given: a source called
    // "air-2.song" clashes with the second part of "air.song" though the two names differ. The
    // loop finishes before the first part is written.
    for (size_t p = 0; p < parts; ++p) {
        if (sameFile(request->midi, partPath(request->song, p + 1, parts))) {
            err << "fretlox-import: the output " << partPath(request->song, p + 1, parts)
                << " is the MIDI file itself; name another file with -o\n";
            return 2;
        }
    }
    if (!writeParts(imported.texts, request->song, &why)) {
        err << "fretlox-import: " << why << "\n";
        return 2;
    }
    // Printed only once the parts are in place, so a failed write leaves no report or "Wrote" line
    // on `out`.
    out << ReportText(imported.report);
    for (size_t p = 0; p < parts; ++p) out << "Wrote " << partPath(request->song, p + 1, parts) << "\n";
    if (!request->tab.empty()) out << "Wrote " << request->tab << "\n";
    return 0;
}

}  // namespace fretlox
