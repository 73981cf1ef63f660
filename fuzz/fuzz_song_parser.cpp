// Any bytes as a song file: the parser must answer with a song or a refusal,
// and a song it accepts must keep its promises.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/song/SongFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const fretlox::SongParseResult result = fretlox::ParseSong(bytes);
    if (const auto* song = std::get_if<fretlox::Song>(&result)) {
        if (song->notes.size() > static_cast<size_t>(fretlox::kMaxNotes)) std::abort();
        for (const fretlox::SongNote& note : song->notes)
            if (note.lengthMs < 1) std::abort();
        if (song->lineCount > 0 && !song->title) std::abort();
        if (song->lineCount >= 3 && song->notes.size() != static_cast<size_t>(song->lineCount - 3)) std::abort();
    } else if (std::get<fretlox::SongError>(result).message.empty()) {
        std::abort();
    }
    return 0;
}
