#include <gtest/gtest.h>

#include "core/song/SongFile.h"

namespace fretlox {
namespace {

// A refusal is recorded without ending the test, as ADD_FAILURE is not fatal; the caller goes on
// with an empty Song, where a bare std::get would throw.
Song parsed(const SongParseResult& r) {
    if (const auto* e = std::get_if<SongError>(&r)) ADD_FAILURE() << "refused: " << e->message;
    return std::holds_alternative<Song>(r) ? std::get<Song>(r) : Song{};
}

struct TitleCase {
    const char* name;
    const char* firstLine;
    const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class TitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleTest, TakesTheTextAfterTheColonAndOneCharacter) {
    const Song song = parsed(ParseSong(std::string(GetParam().firstLine) + "\r\nx\r\ny\r\n"));
    ASSERT_TRUE(song.title.has_value());
    EXPECT_EQ(*song.title, GetParam().title);
    EXPECT_EQ(song.lineCount, 3);
    EXPECT_TRUE(song.notes.empty());
}

// The title starts one character past the first colon, whatever that character is, so
// "Title:Blues" gives "lues". Without a colon the line loses its first character instead. A
// character may be several bytes: in the last row c3 a9 is skipped as one. Row names end up in
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Titles, TitleTest,
                         ::testing::Values(TitleCase{"with_blank", "Title: Blues", "Blues"},
                                           TitleCase{"no_blank_loses_a_letter", "Title:Blues", "lues"},
                                           TitleCase{"no_colon_loses_the_first_character", "Blues", "lues"},
                                           TitleCase{"first_colon_counts", "Song: A: B", "A: B"},
                                           TitleCase{"nothing_after_the_colon", "Title:", ""},
                                           TitleCase{"empty_line", "", ""},
                                           TitleCase{"skips_a_whole_accented_character", "Title:\xc3\xa9t\xc3\xa9",
                                                     "t\xc3\xa9"}),
                         [](const auto& info) { return std::string(info.param.name); });

// No bytes means no first line, so the title is missing; the empty_line row above has one that is
// present but empty.
TEST(SongFile, AnEmptyFileHasNoTitleAndNoLines) {
    const Song song = parsed(ParseSong(""));
    EXPECT_FALSE(song.title.has_value());
    EXPECT_EQ(song.lineCount, 0);
}

struct NoteCase {
    const char* name;
    const char* line;
    // In file order: board is the first field, which the refusal messages call the fret number.
    int board, string, length;
    const char* lyric;
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }

class NoteLineTest : public ::testing::TestWithParam<NoteCase> {};

TEST_P(NoteLineTest, ReadsTheFieldsInFileOrder) {
    const NoteCase& c = GetParam();
    const Song song = parsed(ParseSong(std::string("Title: t\r\n\r\n\r\n") + c.line + "\r\n"));
    ASSERT_EQ(song.notes.size(), 1u);
    const SongNote& n = song.notes[0];
    EXPECT_EQ(n.board, c.board);
    EXPECT_EQ(n.string, c.string);
    EXPECT_EQ(n.lengthMs, c.length);
    EXPECT_EQ(n.lyric, c.lyric);
}

// Blanks inside a field do not count, so " 1 2" is 12. Reading stops where the number can no
// longer go on: "7abc" is 7, "2e" is 2, and "abc" or an empty field is 0. Halves go to the even
// neighbour. Fret and string may be zero, negative or off the neck, but a length below 1 is
// refused, so each row keeps its length positive.
INSTANTIATE_TEST_SUITE_P(
    Lines, NoteLineTest,
    ::testing::Values(
        NoteCase{"plain", "3\t5\t250\tla la;", 3, 5, 250, "la la"},
        NoteCase{"text_after_the_semicolon_is_ignored", "2\t1\t100\tdo;re;mi", 2, 1, 100, "do"},
        NoteCase{"empty_lyric", "0\t6\t80\t;", 0, 6, 80, ""},
        NoteCase{"no_semicolon_runs_to_the_end", "4\t2\t90\tlast words", 4, 2, 90, "last words"},
        NoteCase{"blanks_inside_numbers", " 1 2\t 3 \t1 0 0\tx;", 12, 3, 100, "x"},
        NoteCase{"half_rounds_to_even_down", "2.5\t1\t100\t;", 2, 1, 100, ""},
        NoteCase{"half_rounds_to_even_up", "3.5\t1\t100\t;", 4, 1, 100, ""},
        NoteCase{"exponent", "1\t1\t1e2\t;", 1, 1, 100, ""},
        NoteCase{"number_prefix_only", "7abc\t2x\t300ms\t;", 7, 2, 300, ""},
        NoteCase{"letters_read_as_zero", "abc\tfive\t50\t;", 0, 0, 50, ""},
        NoteCase{"signs", "+3\t-1\t+20\t;", 3, -1, 20, ""},
        NoteCase{"frets_off_the_neck_are_kept", "40\t9\t10\t;", 40, 9, 10, ""},
        NoteCase{"empty_fields_read_as_zero", "\t\t120\tla;", 0, 0, 120, "la"},
        NoteCase{"dangling_exponent_is_not_part_of_the_number", "2e\t1\t3e+\t;", 2, 1, 3, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SongFile, LineEndsMayBeCrLfOrLf) {
    // The third text has no line end after its last note; that line still counts, giving five
    // lines like the others.
    for (const char* text : {"T: x\r\na\r\nb\r\n1\t2\t30\thi;\r\n2\t3\t40\tho;\r\n",
                             "T: x\na\nb\n1\t2\t30\thi;\n2\t3\t40\tho;\n",
                             "T: x\na\nb\n1\t2\t30\thi;\n2\t3\t40\tho;"}) {
        const Song song = parsed(ParseSong(text));
        ASSERT_EQ(song.notes.size(), 2u);
        EXPECT_EQ(song.notes[1].lyric, "ho");
        EXPECT_EQ(song.notes[1].lengthMs, 40);
        EXPECT_EQ(song.lineCount, 5);
    }
}

TEST(SongFile, LyricsInUtf8OrWindows1252ComeOutAsUtf8) {
    const Song utf8 = parsed(ParseSong("T: Caf\xc3\xa9\r\n\r\n\r\n1\t1\t10\tsi\xc3\xa8ge;\r\n"));
    EXPECT_EQ(*utf8.title, "Caf\xc3\xa9");
    EXPECT_EQ(utf8.notes[0].lyric, "si\xc3\xa8ge");
    // Byte 0xE9 before a carriage return is not valid UTF-8, so this text is read as Windows-1252:
    // 0x80 becomes the euro sign and 0x96 the en dash, each three bytes in UTF-8.
    const Song cp1252 = parsed(ParseSong("T: Caf\xe9\r\n\r\n\r\n1\t1\t10\tsi\xe8ge \x80\x96;\r\n"));
    EXPECT_EQ(*cp1252.title, "Caf\xc3\xa9");
    EXPECT_EQ(cp1252.notes[0].lyric, "si\xc3\xa8ge \xe2\x82\xac\xe2\x80\x93");
}

struct RefusalCase {
    const char* name;
    std::string body;  // the note lines, from line 4
    int line;
    const char* says;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, NamesTheLineAndTheProblem) {
    const RefusalCase& c = GetParam();
    const SongParseResult r = ParseSong("Title: t\r\n\r\n\r\n" + c.body);
    ASSERT_TRUE(std::holds_alternative<SongError>(r));
    const SongError& e = std::get<SongError>(r);
    EXPECT_EQ(e.line, c.line);
    EXPECT_EQ(e.message.rfind("Line " + std::to_string(c.line) + ": ", 0), 0u) << e.message;
    EXPECT_NE(e.message.find(c.says), std::string::npos) << e.message;
    // The message is read in a box and a message area: a TAB or a control
    // character from the file would show as a gap or as nothing at all.
    for (const char ch : e.message)
        EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F)
            << "control character " << static_cast<int>(ch) << " in " << e.message;
}

// Fills the lines from 4 on: after notes(2) the next line is 6, and the last of notes(501) is 504,
// which explains the line numbers in the table.
std::string notes(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "1\t1\t100\tla;\r\n";
    return out;
}

// Rounding comes before the range check: 32767.5 becomes 32768, one past the 16-bit limit. Of
// several bad lines the first is named, so an empty line followed by a blank one is reported as
// empty. In missing_tab_leaves_no_length the lyric slides into the third field, where "la;" reads
// as 0 and fails as a length. The long line is cut after a whole TAB mark.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalTest,
    ::testing::Values(
        RefusalCase{"fret_above_16_bits", "1\t1\t10\t;\r\n32768\t1\t10\t;\r\n", 5, "fret number 32768 is outside"},
        RefusalCase{"string_below_16_bits", "1\t-32769\t10\t;\r\n", 4, "string number -32769 is outside"},
        RefusalCase{"rounding_takes_it_over", "1\t1\t32767.5\t;\r\n", 4, "note length 32768 is outside"},
        RefusalCase{"huge_exponent", "1e999\t1\t10\t;\r\n", 4, "infinity"},
        RefusalCase{"zero_length", "1\t1\t0\t;\r\n", 4, "at least 1 ms"},
        RefusalCase{"negative_length", "1\t1\t-20\t;\r\n", 4, "-20 ms"},
        RefusalCase{"empty_line_between_notes", notes(2) + "\r\n" + notes(1), 6, "The line is empty"},
        RefusalCase{"blank_line_between_notes", notes(2) + "  \r\n" + notes(1), 6,
                    "at least 1 ms. (The line holds only blanks: remove it.)"},
        RefusalCase{"tab_line_between_notes", notes(2) + "\t \t\r\n" + notes(1), 6, "holds only blanks"},
        RefusalCase{"empty_then_blank_line_before_a_note", notes(2) + "\r\n  \r\n" + notes(1), 6,
                    "The line is empty"},
        RefusalCase{"blank_then_empty_line_before_a_note", notes(2) + " \r\n\r\n" + notes(1), 6,
                    "holds only blanks"},
        RefusalCase{"blank_line_before_a_word", notes(1) + "  \r\nend\r\n", 5, "holds only blanks"},
        RefusalCase{"a_line_ending_in_a_tab", notes(1) + "end\t", 5, ": \"end<TAB>\". Notes start"},
        RefusalCase{"control_characters_are_named", notes(1) + "x\x01\x1b\tq\x7f\r\n", 5,
                    "\"x<U+0001><U+001B><TAB>q<U+007F>\""},
        RefusalCase{"windows_1252_control_byte", notes(1) + "x\x81;\r\n", 5, "\"x<U+0081>;\""},
        RefusalCase{"a_long_line_is_cut_between_marks", notes(1) + "#" + std::string(60, '\t') + "\r\n", 5,
                    "<TAB><TAB>\u2026\". Notes start"},
        RefusalCase{"comment_line", "# my first song\r\n" + notes(1), 4, "this line is not a note"},
        RefusalCase{"a_word_after_the_notes", notes(2) + "end\r\n", 6, "this line is not a note"},
        RefusalCase{"missing_tab_leaves_no_length", "5\t120\tla;\r\n", 4, "note length is 0 ms"},
        RefusalCase{"note_501", notes(501), 504, "at most 500 notes"}),
    [](const auto& info) { return std::string(info.param.name); });

// Most editors end a file with an empty line; some with several.
TEST(SongFile, EmptyLinesAfterTheLastNoteAreNotNotes) {
    // Blanks an editor leaves on the last line (or lines) are no note either.
    for (const char* end : {"\r\n", "\r\n\r\n\r\n", "\n\n", "\r\r", "  ", "  \r\n", "\t", " \t \r\n\r\n",
                            "\r\n  ", "\r\n  \r\n", "\t\r\n \n\r \r\n", "\v\f"}) {
        // Both notes end their own lines, so an ending of two blanks makes a sixth line, yet
        // lineCount stays 5: trailing lines without content are not counted.
        const Song song = parsed(ParseSong("Title: t\r\n\r\n\r\n" + notes(2) + end));
        EXPECT_EQ(song.notes.size(), 2u) << testing::PrintToString(end);
        EXPECT_EQ(song.lineCount, 5) << testing::PrintToString(end);
    }
    EXPECT_EQ(parsed(ParseSong("Title: t\r\n\r\n\r\n\r\n\r\n")).notes.size(), 0u) << "no notes at all";
    EXPECT_EQ(parsed(ParseSong("Title: t\r\n\r\n\r\n  \r\n\t\r\n")).notes.size(), 0u) << "blanks only";
    const Song free = parsed(ParseSong("Title: t\r\n \r\n\t\r\n"));
    EXPECT_EQ(free.lineCount, 3) << "the two free lines stay lines, blank or not";
}

TEST(SongFile, FiveHundredNotesAreTheLimitNotARefusal) {
    const Song song = parsed(ParseSong("Title: t\r\n\r\n\r\n" + notes(500)));
    EXPECT_EQ(song.notes.size(), 500u);
}

TEST(ReadNumber, TinyExponentReadsAsZero) {
    EXPECT_EQ(RoundHalfEven(ReadNumber("1e-999\t")), 0);
    // Negative halves go to the even neighbour too: -0.5 to 0 and -1.5 to -2.
    EXPECT_EQ(RoundHalfEven(ReadNumber("-0.5")), 0);
    EXPECT_EQ(RoundHalfEven(ReadNumber("-1.5")), -2);
    EXPECT_EQ(RoundHalfEven(ReadNumber(".5")), 0);
    EXPECT_EQ(RoundHalfEven(ReadNumber("1.")), 1);
}

}  // namespace
}  // namespace fretlox
