#include "core/song/SongFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>


namespace fretlox {
namespace {

// Windows-1252 0x80..0x9F; the five unassigned bytes keep their own code point.
constexpr std::array<char32_t, 32> kCp1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes at most three bytes, enough up to U+FFFF; the callers pass single bytes and entries of
// the table above, all below that. The euro sign, U+20AC, comes out as E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the well-formed UTF-8 sequence at text[i], or 0.
size_t utf8SequenceLength(std::string_view text, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = b(i);
    if (lead < 0x80) return 1;
    size_t length = 0;
    // Bounds for the second byte alone, narrowed for four leads: after E0 and F0 they shut out
    // characters written longer than needed, after ED the surrogates, after F4 anything past
    // U+10FFFF. Leads C0 and C1 could only begin such overlong forms and are refused outright.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Must come before the bytes behind the lead are read: a sequence cut off by the end of the
    // text counts as malformed.
    if (i + length > text.size()) return 0;
    if (b(i + 1) < low || b(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return length;
}

bool isUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t n = utf8SequenceLength(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Drops the first character of UTF-8 text (one code point, not one byte).
std::string_view dropFirstCharacter(std::string_view text) {
    if (text.empty()) return text;
    const size_t n = utf8SequenceLength(text, 0);
    return text.substr(n == 0 ? 1 : n);
}

// The character dropped after the colon is the blank that usually stands there: "Title: Blues"
// gives "Blues". Only the first colon counts, so a title may hold others. A line with no colon
// loses its own first character.
std::string titleOf(std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::string(dropFirstCharacter(line));
    return std::string(dropFirstCharacter(line.substr(colon + 1)));
}

// A line ends in CR LF, LF or a lone CR (as old Mac editors save).
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // A line end closes a line and does not open another, so "a" with or without a final LF is one
    // line, and empty text has none. Two line ends in a row give an empty line between them, which
    // keeps the line numbers true.
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

// Takes the text up to the first TAB of rest and moves rest past it; with no
// TAB the field is empty and rest stays whole for the next field.
std::string_view takeField(std::string_view& rest) {
    const size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) return {};
    std::string_view field = rest.substr(0, tab);
    rest.remove_prefix(tab + 1);
    return field;
}

// Spaces and TABs, and the other blanks an editor may leave on a line that
// looks empty.
bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t\r\v\f") == std::string_view::npos;
}

std::string lineError(int line, const std::string& what) {
    return "Line " + std::to_string(line) + ": " + what;
}

std::string formatNumber(double value) {
    // Infinity is what ReadNumber returns for a number too large for a double; spelled out here,
    // as to_chars would write "inf".
    if (std::isinf(value)) return value < 0 ? "-infinity" : "infinity";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc{} ? std::string(buffer, end) : std::string("?");
}

// The fret field begins with a number, as ReadNumber reads one: blanks and
// a sign may come first, then a digit or a decimal point and a digit.
bool startsWithNumber(std::string_view line) {
    // A TAB is not skipped with the blanks: it would end the fret field, leaving it empty.
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\n')) ++i;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
    if (i < line.size() && line[i] == '.') ++i;
    return i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]));
}

// Reads the fields of one line and keeps the first error, so the leftmost bad field is reported. A
// field out of range reads as 0 and reading goes on; the caller looks at error once all three are
// done.
struct FieldReader {
    int line;
    std::optional<SongError> error;

    int16_t read(std::string_view field, const char* name) {
        // Rounded before the range is checked: 32767.4 passes as 32767, while 32767.5 becomes
        // 32768 and is refused. The check must precede the cast, which is undefined for a value
        // that does not fit.
        const double value = RoundHalfEven(ReadNumber(field));
        if (value < std::numeric_limits<int16_t>::min() ||
            value > std::numeric_limits<int16_t>::max()) {
            if (!error)
                error = SongError{line, lineError(line, std::string("the ") + name + " " +
                                                            formatNumber(value) +
                                                            " is outside -32768 to 32767.")};
            return 0;
        }
        return static_cast<int16_t>(value);
    }
};

}  // namespace

// The choice is made for the whole text: a single malformed sequence has every byte read as
// Windows-1252. Plain ASCII is the same either way.
std::string DecodeSongText(std::string_view bytes) {
    if (isUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // Outside this range a Windows-1252 byte equals its code point, so E9 is U+00E9 and needs
        // no table.
        if (b >= 0x80 && b <= 0x9F)
            appendUtf8(out, kCp1252High[b - 0x80]);
        else
            appendUtf8(out, b);
    }
    return out;
}

// Reads the number a field begins with and ignores what follows, so "12abc" is 12. It has no
// failure of its own: text that starts with no number gives 0.
double ReadNumber(std::string_view field) {
    // Blanks go wherever they stand, not just at the ends: "1 000" reads as 1000 and "- 5" as -5.
    std::string text;
    for (char c : field)
        if (c != ' ' && c != '\t' && c != '\n') text += c;

    size_t i = 0;
    bool negative = false;
    // The sign is taken off here because from_chars accepts no leading plus.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t mantissaStart = i;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    if (digits == 0) return 0;
    size_t end = i;
    bool negativeExponent = false;
    // An "e" belongs to the number only if digits follow it, with or without a sign between: "5e3"
    // is 5000, while "5e" and "5e-" are 5.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) negativeExponent = text[j++] == '-';
        const size_t exponentDigits = j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
        if (j > exponentDigits) end = j;
        else negativeExponent = false;
    }
    std::string number = text.substr(mantissaStart, end - mantissaStart);
    if (number.back() == '.') number.pop_back();  // "3." is 3
    if (!number.empty() && number.front() == '.') number.insert(0, "0");
    double value = 0;
    // from_chars takes no notice of the locale, so the decimal sign is a point on every machine.
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)ptr;
    // Too large and too small give the same error and leave value untouched, so the exponent's
    // sign decides: 1e999 becomes infinity, which FieldReader then refuses, and 1e-999 becomes 0.
    if (ec == std::errc::result_out_of_range)
        value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    else if (ec != std::errc{})
        value = 0;
    return negative ? -value : value;
}

// A half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
double RoundHalfEven(double value) {
    // Infinity must leave here, as infinity less its own floor is not a number and the comparisons
    // below would mean nothing.
    if (!std::isfinite(value)) return value;
    const double floor = std::floor(value);
    const double fraction = value - floor;
    if (fraction < 0.5) return floor;
    if (fraction > 0.5) return floor + 1;
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// Counts code points, so a character is not cut in half. The ellipsis comes on top of
// maxCharacters, and a text of exactly that many characters comes back whole, without one.
std::string ClipText(std::string_view text, size_t maxCharacters) {
    size_t at = 0, characters = 0;
    while (at < text.size() && characters < maxCharacters) {
        // Valid UTF-8 is what DecodeSongText hands on; a stray byte counts as one.
        at += std::max<size_t>(1, utf8SequenceLength(text, at));
        ++characters;
    }
    if (at >= text.size()) return std::string(text);
    return std::string(text.substr(0, at)) + "\u2026";
}

std::string VisibleText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t n = std::max<size_t>(1, utf8SequenceLength(text, at));
        const auto lead = static_cast<unsigned char>(text[at]);
        // A value above any code point, so it cannot be taken for a control character. The
        // controls U+0080 to U+009F are written C2 and a second byte equal to the code point,
        // which is why that byte alone is enough.
        char32_t control = 0xFFFFFFFF;  // none
        if (lead < 0x20 || lead == 0x7F)
            control = lead;
        else if (n == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F)
            control = static_cast<unsigned char>(text[at + 1]);  // U+0080..U+009F
        if (control == U'\t') {
            out += "<TAB>";
        } else if (control != 0xFFFFFFFF) {
            char code[16];
            std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(control));
            out += code;
        } else {
            out.append(text, at, n);
        }
        at += n;
    }
    return out;
}

// Both words must end at a blank or at the end of the line; a longer word that merely begins with
// the marker leaves the song on fixed strokes. Text after the marker that is not the legato word
// does no harm: the mode is then Quick.
StrokeMode StrokeModeOfLine(std::string_view line2) {
    if (!line2.starts_with(kQuickStrokesMarker)) return StrokeMode::Fixed;
    const std::string_view rest = line2.substr(kQuickStrokesMarker.size());
    if (!rest.empty() && rest.front() != ' ') return StrokeMode::Fixed;
    const std::string_view word = rest.empty() ? rest : rest.substr(1);
    if (!word.starts_with(kLegatoWord)) return StrokeMode::Quick;
    const std::string_view after = word.substr(kLegatoWord.size());
    return after.empty() || after.front() == ' ' ? StrokeMode::Legato : StrokeMode::Quick;
}

SongParseResult ParseSong(std::string_view bytes) {
    // Read as bytes, UTF-16 turns into a title and note lengths of 0.
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return SongError{0, "The file is UTF-16 text. Save it as UTF-8 (or Windows-1252) and load it again."};
    // The lines, and the fields cut from them, are views into this string, so it must stay alive
    // and unchanged until the song is built.
    const std::string text = DecodeSongText(bytes);
    std::vector<std::string_view> lines = splitLines(text);
    // Most editors end a file with an empty line or two, some with the blanks
    // an indented line left: nothing follows the last note there. An empty or
    // blank line between two notes is still refused.
    while (lines.size() > 3 && isBlank(lines.back())) lines.pop_back();

    Song song;
    // Counted after the blank lines at the end are gone. A file without notes is no error here: it
    // gives a song with an empty note list.
    song.lineCount = static_cast<int>(lines.size());
    if (!lines.empty()) song.title = titleOf(lines[0]);
    if (lines.size() > 1) song.strokes = StrokeModeOfLine(lines[1]);

    for (size_t i = 3; i < lines.size(); ++i) {
        const int lineNumber = static_cast<int>(i) + 1;
        if (song.notes.size() == static_cast<size_t>(kMaxNotes))
            return SongError{lineNumber, lineError(lineNumber, "a song holds at most " +
                                                                   std::to_string(kMaxNotes) +
                                                                   " notes; this line would be note " +
                                                                   std::to_string(kMaxNotes + 1) +
                                                                   ".")};
        std::string_view rest = lines[i];
        FieldReader reader{lineNumber, std::nullopt};
        SongNote note;
        // The order of these three reads is the order of the fields, as each moves rest on. The
        // length needs its closing TAB even without a lyric: lacking it, the field is empty, reads
        // as 0 and the line is refused below.
        note.board = reader.read(takeField(rest), "fret number");
        note.string = reader.read(takeField(rest), "string number");
        note.lengthMs = reader.read(takeField(rest), "note length");
        if (reader.error) return *reader.error;
        const bool blank = isBlank(lines[i]);
        // Asked only when the length is unusable, to tell a line of prose, which is quoted back,
        // from a note with a bad length.
        if (note.lengthMs < 1 && !blank && !startsWithNumber(lines[i]))
            return SongError{lineNumber, lineError(lineNumber, "this line is not a note (fret, string, length, "
                                                               "separated by TABs): \"" +
                                                                   VisibleText(ClipText(lines[i], 40)) +
                                                                   "\". Notes start on line 4, one a line, with "
                                                                   "no comment lines.")};
        // The length is already rounded, so 0.5 has become 0 and is refused, while 0.6 counts as
        // 1.
        if (note.lengthMs < 1) {
            std::string what = "the note length is " + std::to_string(note.lengthMs) +
                               " ms; a note must last at least 1 ms.";
            if (lines[i].empty()) what += " (The line is empty: remove it.)";
            else if (blank) what += " (The line holds only blanks: remove it.)";
            return SongError{lineNumber, lineError(lineNumber, what)};
        }
        // No ";" after the lyric: the lyric runs to the end of the line.
        note.lyric = std::string(rest.substr(0, rest.find(';')));
        song.notes.push_back(std::move(note));
    }
    return song;
}

}  // namespace fretlox
