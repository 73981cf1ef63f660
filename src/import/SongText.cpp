#include "import/SongText.h"

namespace fretlox {
namespace {

// A file that is not valid UTF-8 is read as Windows-1252 as a whole, which
// would change every accented letter of the song: each field is made valid
// on its own.
std::string validUtf8(std::string_view text) { return DecodeSongText(text); }

std::string withoutControls(std::string_view text, bool lyric) {
    std::string out;
    out.reserve(text.size());
    for (char c : validUtf8(text)) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            out += ' ';
        else if (lyric && c == ';')
            out += ',';
        else
            out += c;
    }
    return out;
}

}  // namespace

std::string TitleText(std::string_view text) { return withoutControls(text, false); }
std::string LyricText(std::string_view text) { return withoutControls(text, true); }

std::string WriteSongText(const Song& song, std::string_view freeLine2, std::string_view freeLine3) {
    // The title starts one character after the colon.
    std::string text = "Title: " + song.title.value_or("") + "\r\n";
    text += TitleText(freeLine2) + "\r\n";
    text += TitleText(freeLine3) + "\r\n";
    for (const SongNote& note : song.notes)
        text += std::to_string(note.board) + "\t" + std::to_string(note.string) + "\t" + std::to_string(note.lengthMs) +
                "\t" + note.lyric + ";\r\n";
    return text;
}

}  // namespace fretlox
