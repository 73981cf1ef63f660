#include "sound/RenderCommand.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <variant>

#include "command/ToolCommand.h"
#include "core/song/ReadFile.h"
#include "core/song/SongFile.h"
#include "core/song/TimeLeft.h"
#include "import/MelodyImport.h"
#include "sound/SongSound.h"

namespace fretlox {
namespace {

// The console's own limit on a song file: far above any real song.
constexpr size_t kMaxSongFileBytes = 4 * 1024 * 1024;

constexpr const char* kUsage =
    "usage: fretlox-render SONG [-o OUT.wav] [--tempo PERCENT]\n"
    "\n"
    "Plays SONG on the simulated robot in virtual time and writes what its strings\n"
    "sound as a 44.1 kHz 16-bit mono WAV file. SONG is a .song file, or a MIDI or\n"
    "karaoke file (.mid, .midi, .kar) arranged as \"Load Song\" does, with the\n"
    "defaults of fretlox-import.\n"
    "\n"
    "  -o OUT.wav         where to write (or --output OUT.wav; default: SONG's name with .wav,\n"
    "                     in the current folder)\n"
    "  --tempo PERCENT    the console's tempo: 25 to 200 in steps of 5 (default 100)\n"
    "  -h, --help         print this usage and exit\n";

// An empty song or wav means not given yet: readArguments refuses the first and derives a name for
// the second.
struct Request {
    std::string song;
    std::string wav;
    int tempoPercent = 100;
};

// The request, or the exit status with the usage printed on `out` or the
// refusal on `err`.
std::variant<Request, int> readArguments(const std::vector<std::string>& args, std::ostream& out,
                                         std::ostream& err) {
    Request request;
    ToolCommand command({"fretlox-render", kUsage, "fretlox-render SONG [-o OUT.wav] [--tempo PERCENT]",
                         [](const std::string& name) { return "one song at a time: '" + name + "' is a second one"; }});
    CLI::App& app = command.app;
    app.add_option("SONG", request.song);
    app.add_option_function<std::string>("-o,--output", [&](const std::string& name) { request.wav = name; })
        ->check(Takes("needs a file name", [](const std::string& name) { return !name.empty(); }));
    // A tempo the console can be set to.
    app.add_option_function<std::string>("--tempo", [&](const std::string& text) {
           request.tempoPercent = *ReadWholeNumber(text);
       })->check(Takes("needs a percentage from " + std::to_string(kMinTempoPercent) + " to " +
                           std::to_string(kMaxTempoPercent) + " in steps of " + std::to_string(kTempoStepPercent),
                       [](const std::string& text) {
                           const auto percent = ReadWholeNumber(text);
                           return percent && *percent >= kMinTempoPercent && *percent <= kMaxTempoPercent &&
                                  *percent % kTempoStepPercent == 0;
                       }));
    if (const auto status = command.read(args, out, err)) return *status;
    if (request.song.empty()) return command.refuse("no song given", err);
    if (request.wav.empty()) request.wav = std::filesystem::path(request.song).stem().string() + ".wav";
    return request;
}

// Song files are text; a NUL or another control character is a sign of a
// file of some other kind, which would otherwise be refused by its first
// line that happens not to read as a note.
bool looksBinary(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
        // Where plain char is signed, the bytes of UTF-8 letters are negative and would pass for
        // control characters without this cast.
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != '\v' && b != 0x1A;
    });
}

// The song read and parsed, or imported from a MIDI or karaoke file with the
// importer's defaults (then `imported` says what was kept), or nothing with
// the reason in `why`.
std::optional<Song> readSong(const std::string& path, std::string* why, std::string* imported) {
    if (IsMidiFileName(path)) {
        // One song is rendered: the parts of a long tune are the importer's to write.
        ImportOptions options;
        options.split = false;
        ImportResult result = ImportMidiFile(path, options);
        if (const auto* error = std::get_if<ImportError>(&result)) {
            *why = path + " was not imported: " + error->message;
            if (error->tooLong) *why += " fretlox-import writes it as numbered parts, a song each.";
            return std::nullopt;
        }
        ImportedSongs& songs = std::get<ImportedSongs>(result);
        *imported = ReportSummary(songs.report);
        return std::move(songs.songs.front());
    }
    const auto read = ReadWholeFile(path, kMaxSongFileBytes);
    if (const auto* failure = std::get_if<ReadFailure>(&read)) {
        *why = "cannot read " + path + ": " + failure->why;
        return std::nullopt;
    }
    const std::string& bytes = std::get<std::string>(read);
    SongParseResult parsed = ParseSong(bytes);
    const auto* error = std::get_if<SongError>(&parsed);
    // The parser knows UTF-16 text by itself and says how to save it instead.
    if ((error && error->line > 0) || (!error && std::get<Song>(parsed).notes.empty())) {
        if (looksBinary(bytes)) {
            *why = path + " is not a song file: it holds binary data, not lines of text. fretlox-render plays "
                          ".song files and MIDI or karaoke files named .mid, .midi or .kar";
            return std::nullopt;
        }
    }
    if (error) {
        *why = path + " is not a song it can play: " + error->message;
        return std::nullopt;
    }
    if (std::get<Song>(parsed).notes.empty()) {
        *why = path + " is not a song it can play: it has no notes. Note lines start on line 4, after the "
                      "title and two free lines";
        return std::nullopt;
    }
    return std::get<Song>(std::move(parsed));
}

// Compares the files themselves, not the spelling, so ./a.song and a link to it match a.song. An
// output that does not exist yet sets `error` and gives false, where the overload without it would
// throw.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

// 125300 ms gives 2 whole minutes and 5.3 s over, padded to four characters: 2:05.3.
std::string minutesAndSeconds(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%04.1f", static_cast<long long>(ms / 60000), (ms % 60000) / 1000.0);
    return text;
}

}  // namespace

int RenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::variant<Request, int> reading = readArguments(args, out, err);
    if (const int* status = std::get_if<int>(&reading)) return *status;
    const Request* request = &std::get<Request>(reading);
    std::string why;
    std::string imported;
    const std::optional<Song> song = readSong(request->song, &why, &imported);
    if (!song) {
        err << "fretlox-render: " << why << "\n";
        return 2;
    }
    if (sameFile(request->song, request->wav)) {
        err << "fretlox-render: the output " << request->wav << " is the song itself; name another file with -o\n";
        return 2;
    }
    const SongSound sound = WriteSongSound(*song, request->wav, request->tempoPercent);
    if (!sound.written) {
        err << "fretlox-render: " << request->wav << " not written: " << sound.why << "\n";
        return 2;
    }
    if (!imported.empty()) out << imported << "\n";
    out << "Song length " << minutesAndSeconds(sound.lengthMs) << " (" << sound.lengthMs << " ms), " << sound.plucks
        << (sound.plucks == 1 ? " pluck" : " plucks") << "; wrote " << request->wav << " ("
        << minutesAndSeconds(sound.soundMs) << " with the ring-out)\n";
    return 0;
}

}  // namespace fretlox
