// How every small tool reads its command line, on a tool of the test's own
// with one of each kind of option the tools have: a number, a file name, a
// flag and a place for a name. The real tools' own cases are in ImportTest,
// SoundTest and BoardCommandCheck.cmake.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>

#include "command/ToolCommand.h"

namespace fretlox {
namespace {

// Stands for a reading that ended in no exit status, so it must differ from the statuses the cases
// expect, 0 for help and 2 for a refusal.
constexpr int kGoesOn = -1;
// Goes into the command and into the expected refusal text alike. The help text in readArgs spells
// the synopsis out again, so a new option has to be added in both places.
const char* const kSynopsis = "try-tool NAME [--speed FACTOR] [-o OUT] [--log]";

// What one command line left behind. The starting values are what stays when an option is not
// given: speed 1, an empty name, no logs.
struct Read {
    int status = kGoesOn;
    std::string out, err;
    double speed = 1;
    std::string name, output;
    int logs = 0;
};

// Builds a new command for each call, so nothing carries over from one test to the next. The
// option lambdas write into r by reference, which holds because r is declared before the command
// and outlives it. The words in args start after the program name.
Read readArgs(const std::vector<std::string>& args) {
    Read r;
    ToolCommand command({"try-tool", "usage: try-tool NAME [--speed FACTOR] [-o OUT] [--log]\n\n  --speed ...\n",
                         kSynopsis,
                         [](const std::string& name) { return "one name at a time: '" + name + "' is a second one"; }});
    command.app.add_option("NAME", r.name);
    // The star needs a filled optional, and the check chained below sees to that: it runs first
    // and turns away a word such as 'fast'. Both use ReadPositiveNumber, so what passes the check
    // also converts.
    command.app.add_option_function<std::string>("--speed", [&](const std::string& v) {
           r.speed = *ReadPositiveNumber(v);
       })->check(Takes("needs a positive number",
                       [](const std::string& v) { return ReadPositiveNumber(v).has_value(); }));
    // One option with two spellings. A refusal repeats the one that was typed: '-o' with no word
    // after it gives "-o needs a file name", '--output' gives "--output needs a file name".
    command.app.add_option_function<std::string>("-o,--output", [&](const std::string& v) { r.output = v; })
        ->check(Takes("needs a file name", [](const std::string& v) { return !v.empty(); }));
    // Counts calls rather than setting a bool, so a test can see that '--log' given twice calls
    // back twice.
    command.app.add_flag_callback("--log", [&] { ++r.logs; });
    std::ostringstream out, err;
    // read gives a status when the tool should stop there, after help or a refusal, and an empty
    // optional when it may go on to its work.
    r.status = command.read(args, out, err).value_or(kGoesOn);
    r.out = out.str();
    r.err = err.str();
    return r;
}

struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* says;  // on standard error for a refusal, else on standard output
};

// GoogleTest finds this by the argument's type and uses it in failure messages; without it a Case
// would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ToolCommandCase : public ::testing::TestWithParam<Case> {};

// A refusal is compared whole, help just in part. For '-x' standard error must be exactly
// "try-tool: unknown option '-x'", then the usage line with the synopsis and the hint at --help.
// The other stream must stay empty.
TEST_P(ToolCommandCase, ExitsAsTheToolsDoAndSaysWhy) {
    const Case& c = GetParam();
    const Read r = readArgs(c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.status == kCommandRefused) {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("try-tool: ") + c.says + "\nusage: " + kSynopsis + " (--help for more)\n");
    } else {
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
}

// Words are read from left to right and the first to decide ends the reading: '--help --speed x'
// prints help with status 0, '--speed x --help' is refused with 2. The word after an option that
// takes a value is its value whatever it looks like, so '--speed --log' complains of '--log'. Case
// names become test names, so they must be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ToolCommandCase,
    ::testing::Values(
        Case{"help", {"--help"}, 0, "usage: try-tool NAME"},
        Case{"short_help", {"-h"}, 0, "  --speed ..."},
        Case{"help_after_good_words", {"a", "--speed", "2", "--log", "--help"}, 0, "usage:"},
        Case{"help_before_a_bad_value", {"--help", "--speed", "x"}, 0, "usage:"},
        Case{"help_before_an_unknown_option", {"--help", "--bogus"}, 0, "usage:"},
        Case{"bad_value_before_help", {"--speed", "x", "--help"}, 2, "--speed needs a positive number, not 'x'"},
        Case{"unknown_option_before_help", {"--bogus", "--help"}, 2, "unknown option '--bogus'"},
        Case{"second_name_before_help", {"a", "b", "--help"}, 2, "one name at a time: 'b' is a second one"},
        Case{"version_is_no_option", {"--version"}, 2, "unknown option '--version'"},
        Case{"unknown_option", {"a", "--bogus"}, 2, "unknown option '--bogus'"},
        Case{"unknown_short_option", {"-x"}, 2, "unknown option '-x'"},
        Case{"unknown_option_with_a_value", {"--bogus=1"}, 2, "unknown option '--bogus=1'"},
        Case{"a_negative_number_is_an_option", {"-3"}, 2, "unknown option '-3'"},
        Case{"a_double_dash_is_an_option", {"a", "--", "b"}, 2, "unknown option '--'"},
        Case{"second_name", {"a", "b"}, 2, "one name at a time: 'b' is a second one"},
        Case{"second_name_after_options", {"a", "--log", "-o", "x", "b"}, 2, "one name at a time: 'b' is a second one"},
        Case{"value_missing", {"--speed"}, 2, "--speed needs a positive number"},
        Case{"value_missing_joined", {"--speed="}, 2, "--speed needs a positive number"},
        Case{"short_value_missing", {"a", "-o"}, 2, "-o needs a file name"},
        Case{"long_value_missing", {"a", "--output"}, 2, "--output needs a file name"},
        Case{"empty_value_named_as_typed", {"a", "-o", ""}, 2, "-o needs a file name"},
        Case{"empty_long_value_named_as_typed", {"a", "--output", ""}, 2, "--output needs a file name"},
        Case{"bad_value", {"--speed", "fast"}, 2, "--speed needs a positive number, not 'fast'"},
        Case{"bad_joined_value", {"--speed=0"}, 2, "--speed needs a positive number, not '0'"},
        Case{"next_word_is_the_value", {"--speed", "--log"}, 2, "--speed needs a positive number, not '--log'"},
        Case{"bad_value_on_a_repeat", {"--speed", "2", "--speed", "-1"}, 2,
             "--speed needs a positive number, not '-1'"},
        Case{"first_fault_is_told", {"--speed", "0", "--bogus", "c", "d"}, 2,
             "--speed needs a positive number, not '0'"},
        Case{"flag_with_a_value", {"--log=1"}, 2, "--log takes no value, not '1'"},
        Case{"help_with_a_value", {"--help=x"}, 2, "--help takes no value, not 'x'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolCommand, TakesWhatTheOptionsAndThePlaceTake) {
    const Read r = readArgs({"--speed", "2.5", "song", "-o", "-out.wav", "--log"});
    EXPECT_EQ(r.status, kGoesOn) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.speed, 2.5);
    EXPECT_EQ(r.name, "song");
    EXPECT_EQ(r.output, "-out.wav");  // a value may start with '-'
    EXPECT_EQ(r.logs, 1);
}

TEST(ToolCommand, TheLastOfARepeatedOptionWinsAndEachFlagCounts) {
    // The two kinds of option treat a repeat differently: --speed keeps the 3 and drops the 2,
    // while the two --log add up.
    const Read r = readArgs({"--speed", "2", "--log", "--speed", "3", "--log"});
    EXPECT_EQ(r.status, kGoesOn) << r.err;
    EXPECT_EQ(r.speed, 3);
    EXPECT_EQ(r.logs, 2);
}

// A single '-' fills NAME, unlike '-3' and '--' in the table above, which are refused as unknown
// options.
TEST(ToolCommand, ALoneDashIsAName) {
    const Read r = readArgs({"-"});
    EXPECT_EQ(r.status, kGoesOn) << r.err;
    EXPECT_EQ(r.name, "-");
}

TEST(ToolCommand, AValueMayBeJoinedToItsOption) {
    const Read r = readArgs({"--speed=4", "-oout.wav"});
    EXPECT_EQ(r.status, kGoesOn) << r.err;
    EXPECT_EQ(r.speed, 4);
    EXPECT_EQ(r.output, "out.wav");
}

// The reader does not insist on NAME. A tool that needs one has to look for itself after the
// reading.
TEST(ToolCommand, NothingGivenGoesOnWithTheDefaults) {
    const Read r = readArgs({});
    EXPECT_EQ(r.status, kGoesOn) << r.err;
    EXPECT_EQ(r.speed, 1);
    EXPECT_EQ(r.name, "");
    EXPECT_EQ(r.logs, 0);
}

TEST(ToolCommand, ARefusalFoundAfterTheReadingHasTheSameForm) {
    ToolCommand command({"try-tool", "usage: try-tool\n", kSynopsis, [](const std::string& n) { return n; }});
    std::ostringstream err;
    // refuse both writes the message and returns the status, so a tool can pass its result
    // straight on as the exit status.
    EXPECT_EQ(command.refuse("no name given", err), kCommandRefused);
    EXPECT_EQ(err.str(), std::string("try-tool: no name given\nusage: ") + kSynopsis + " (--help for more)\n");
}

TEST(ToolCommand, WholeNumbersAreDecimalAndNothingElse) {
    EXPECT_EQ(ReadWholeNumber("12"), 12);
    EXPECT_EQ(ReadWholeNumber("-3"), -3);
    EXPECT_EQ(ReadWholeNumber("010"), 10);  // not octal
    EXPECT_EQ(ReadWholeNumber("0"), 0);
    // The whole text must be the number, with no plus sign, space or exponent. 99999999999 is
    // above 2147483647, the most a 32-bit int holds, and must come back empty rather than cut
    // down.
    for (const char* no : {"", "+1", " 1", "1 ", "1.5", "1e2", "0x10", "x", "99999999999"})
        EXPECT_EQ(ReadWholeNumber(no), std::nullopt) << "'" << no << "'";
}

TEST(ToolCommand, PositiveNumbersAreAboveZeroAndFinite) {
    EXPECT_EQ(ReadPositiveNumber("2"), 2.0);
    EXPECT_EQ(ReadPositiveNumber("0.5"), 0.5);
    EXPECT_EQ(ReadPositiveNumber("1e3"), 1000.0);
    // 'inf' and 'nan' are words the standard number readers accept, so they have to be ruled out
    // on their own, and 1e400 is beyond the largest double. An exponent is fine here, unlike in a
    // whole number.
    for (const char* no : {"", "0", "-1", "0.0", "inf", "nan", "1e400", "0.5x", " 2", "+2"})
        EXPECT_EQ(ReadPositiveNumber(no), std::nullopt) << "'" << no << "'";
}

}  // namespace
}  // namespace fretlox
