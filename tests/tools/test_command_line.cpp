// The command-line reader both programs share, on a small table of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/command_line.h"

namespace {

// Holds one field for each kind of value a row can store. The defaults must agree with those in
// Case below, because a case that leaves a field out expects the value the field had before
// parsing.
struct Settings {
  bool loud = false;
  std::string file;
  std::uint64_t count = 0;
  int rate = 0;
};

// A null placeholder marks a flag, which is why "--loud=yes" is refused. A setter that returns
// false ends in the "bad value for" message. Neither --help nor --version has a row, yet the tests
// expect both, so the reader supplies them itself. Row order is also the order of the usage lines.
constexpr command_line::Option<Settings> rows[] = {
    {"--loud", nullptr, "a flag",
     [](Settings& s, std::string_view) {
       s.loud = true;
       return true;
     }},
    {"--file", "FILE", "a text",
     [](Settings& s, std::string_view v) { return command_line::read_text(v, s.file); }},
    {"--count", "N", "a number from 1",
     [](Settings& s, std::string_view v) { return command_line::read_number(v, s.count, 1); }},
    {"--rate", "HZ", "a number from 1 to 1000",
     [](Settings& s, std::string_view v) { return command_line::read_number(v, s.rate, 1, 1000); }},
};
constexpr command_line::Program<Settings> program = {"tool", "About it.\n", rows, "After.\n"};

TEST(CommandLine, TakesBothLongFormsAndRefusesWhatItCannotRead) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;  // nullptr: read, giving the fields below
    bool loud = false;
    const char* file = "";
    std::uint64_t count = 0;
    int rate = 0;
    bool help = false, version = false;
  };
  // Several values sit right at a limit. 18446744073709551615 is UINT64_MAX and is read, while one
  // more is refused. 4294967297 is 2^32 + 1: cut to 32 bits before the range check it would become
  // 1 and pass as a rate. "--file=a=b" shows that only the first equals sign splits, and a
  // repeated --count keeps the last number.
  const Case cases[] = {
      {{}, nullptr},
      {{"--file", "a", "--count", "7", "--loud", "--rate", "1000"}, nullptr, true, "a", 7, 1000},
      {{"--file=a=b", "--count=18446744073709551615"}, nullptr, false, "a=b", UINT64_MAX},
      {{"--file=--loud"}, nullptr, false, "--loud"},  // the way to name such a file
      {{"--file", "-"}, nullptr, false, "-"},
      {{"--count", "1", "--count", "2"}, nullptr, false, "", 2},
      {{"--version", "--help"}, nullptr, false, "", 0, 0, true, true},
      // A value is never another option, nor missing at the end.
      {{"--file", "--loud"}, "missing value for --file"},
      {{"--file", "--"}, "missing value for --file"},
      {{"--loud", "--count"}, "missing value for --count"},
      {{"--file="}, "bad value for --file: "},
      {{"--file", ""}, "bad value for --file: "},
      // A flag takes no value.
      {{"--loud=yes"}, "unexpected value for --loud: yes"},
      {{"--help="}, "unexpected value for --help: "},
      // Names are whole and exact; the first bad word wins over --help.
      {{"--lou"}, "unknown option --lou"},
      {{"--Loud"}, "unknown option --Loud"},
      {{"--loudly=1"}, "unknown option --loudly=1"},
      {{"-l"}, "unknown option -l"},
      {{"--"}, "unknown option --"},
      {{"file.txt", "--help"}, "unexpected argument file.txt"},
      {{""}, "unexpected argument "},
      // Numbers: digits only, in range, never wrapped.
      {{"--count", "0"}, "bad value for --count: 0"},
      {{"--count", "-1"}, "bad value for --count: -1"},
      {{"--count", "+1"}, "bad value for --count: +1"},
      {{"--count", " 1"}, "bad value for --count:  1"},
      {{"--count", "1x"}, "bad value for --count: 1x"},
      {{"--count", "0x10"}, "bad value for --count: 0x10"},
      {{"--count", "18446744073709551616"}, "bad value for --count: 18446744073709551616"},
      {{"--rate", "1001"}, "bad value for --rate: 1001"},
      {{"--rate", "4294967297"}, "bad value for --rate: 4294967297"},
      {{"--rate=-5"}, "bad value for --rate: -5"},
  };
  for (const Case& c : cases) {
    const std::string line = ::testing::PrintToString(c.arguments);
    // Fresh for each case, so a message left by an earlier refusal cannot satisfy a later one.
    std::string error;
    const auto request = command_line::parse(program, c.arguments, error);
    // A refused case stops here, since there is no request whose fields could be compared.
    if (c.error != nullptr) {
      EXPECT_FALSE(request) << line;
      EXPECT_EQ(error, c.error) << line;
      continue;
    }
    // ASSERT rather than EXPECT: the lines below dereference the request, which must not happen
    // when it is empty.
    ASSERT_TRUE(request) << line << ": " << error;
    EXPECT_EQ(request->options.loud, c.loud) << line;
    EXPECT_EQ(request->options.file, c.file) << line;
    EXPECT_EQ(request->options.count, c.count) << line;
    EXPECT_EQ(request->options.rate, c.rate) << line;
    EXPECT_EQ(request->help, c.help) << line;
    EXPECT_EQ(request->version, c.version) << line;
  }
}

// Meanings start after 22 characters: "  --loud" takes 8 and gets 14 spaces, "  --file FILE" takes
// 13 and gets 9. The long name at the end takes 26 with its value, so it overruns the column.
TEST(CommandLine, PrintsTheUsageFromTheTableInTwoColumns) {
  EXPECT_EQ(command_line::usage(program),
            "usage: tool [options]\n"
            "About it.\n"
            "  --loud              a flag\n"
            "  --file FILE         a text\n"
            "  --count N           a number from 1\n"
            "  --rate HZ           a number from 1 to 1000\n"
            "  --help              print this summary and exit\n"
            "  --version           print the version and exit\n"
            "After.\n");
  // A name too long for its column keeps one space before its meaning.
  EXPECT_EQ(command_line::usage_line("--a-very-long-name", "VALUE", "meaning"),
            "  --a-very-long-name VALUE meaning\n");
}

}  // namespace
