// The command line of intro-show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/intro_options.h"

namespace {

// Each accepted row is checked against every field, so an option that also switched on another
// would fail. A refused row must give exactly the expected message.
TEST(IntroOptions, ParsesEachOptionInAnyOrderAndRefusesTheRest) {
  struct Case {
    std::vector<std::string> arguments;
    bool window, mute, stats, help, version, no_vsync = false, loop = false;
    int display = 0;
  };
  // Values follow the order of the members: window, mute, stats, help, version, no_vsync, loop,
  // display. Those left out keep their defaults. Display 0 means that none was given, since
  // --display 0 is itself refused. A repeated --window changes nothing, and 64 is the highest
  // display taken.
  const Case cases[] = {
      {{}, false, false, false, false, false},
      {{"--window"}, true, false, false, false, false},
      {{"--mute", "--stats"}, false, true, true, false, false},
      {{"--stats", "--window", "--mute", "--window"}, true, true, true, false, false},
      {{"--help"}, false, false, false, true, false},
      {{"--version", "--mute"}, false, true, false, false, true},
      {{"--no-vsync", "--window"}, true, false, false, false, false, true},
      {{"--loop", "--mute"}, false, true, false, false, false, false, true},
      {{"--display", "2"}, false, false, false, false, false, false, false, 2},
      {{"--display=1", "--loop"}, false, false, false, false, false, false, true, 1},
      {{"--display", "64"}, false, false, false, false, false, false, false, 64},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto request = command_line::parse(viewer::program, c.arguments, error);
    ASSERT_TRUE(request) << error;
    EXPECT_EQ(request->options.window, c.window);
    EXPECT_EQ(request->options.mute, c.mute);
    EXPECT_EQ(request->options.stats, c.stats);
    EXPECT_EQ(request->help, c.help);
    EXPECT_EQ(request->version, c.version);
    EXPECT_EQ(request->options.no_vsync, c.no_vsync);
    EXPECT_EQ(request->options.loop, c.loop);
    EXPECT_EQ(request->options.display, c.display);
  }

  struct Bad {
    std::vector<std::string> arguments;
    const char* error;
  };
  // Names must match in full and in case, so --win and --Window are unknown. A switch refuses a
  // value after an equals sign. --loop after --display counts as the next option, so the value is
  // missing, while -1 is taken as the value and then refused. An empty argument is refused too,
  // and its message ends in a space.
  const Bad bad[] = {
      {{"--fullscreen"}, "unknown option --fullscreen"},
      {{"--window", "-w"}, "unknown option -w"},
      {{"--Window"}, "unknown option --Window"},
      {{"--win"}, "unknown option --win"},
      {{"--window=yes"}, "unexpected value for --window: yes"},
      {{"--vsync"}, "unknown option --vsync"},
      {{"--frames", "10"}, "unknown option --frames"},  // intro-capture's, not intro-show's
      {{"show.mod"}, "unexpected argument show.mod"},
      {{""}, "unexpected argument "},
      {{"--loop=yes"}, "unexpected value for --loop: yes"},
      {{"--display"}, "missing value for --display"},
      {{"--display", "--loop"}, "missing value for --display"},
      {{"--display", "0"}, "bad value for --display: 0"},  // counted from 1
      {{"--display", "65"}, "bad value for --display: 65"},
      {{"--display", "-1"}, "bad value for --display: -1"},
      {{"--display", "two"}, "bad value for --display: two"},
  };
  for (const Bad& b : bad) {
    std::string error;
    EXPECT_FALSE(command_line::parse(viewer::program, b.arguments, error)) << b.error;
    EXPECT_EQ(error, b.error);
  }
}

TEST(IntroOptions, UsageNamesEveryOptionTheKeysAndTheExitStatuses) {
  const std::string usage = command_line::usage(viewer::program);
  // Searching backwards from position 0 can match only at the very start, so this tests that the
  // text begins with the line.
  EXPECT_EQ(usage.rfind("usage: intro-show [options]\n", 0), 0u);
  for (const char* text : {"--window", "--mute", "--stats", "--no-vsync", "--loop", "--display N",
                           "--help", "--version", "Escape", "Alt+Enter", "Alt+F4", "Exit status: 0", "1 when", "2 for"}) {
    EXPECT_NE(usage.find(text), std::string::npos) << text;
  }
  std::string error;
  // The reverse check: the names found in the usage must also parse. --display carries its value
  // in the same argument, because each call passes just one.
  for (const char* option : {"--window", "--mute", "--stats", "--no-vsync", "--loop", "--display=1",
                             "--help", "--version"})
    EXPECT_TRUE(command_line::parse(viewer::program, {option}, error)) << option << " is in usage";
}

// A message box sets its text in a proportional font: two lines, never the usage's columns,
// and the first one short enough for a screen, cut between whole characters.
TEST(IntroOptions, RefusalBoxSaysWhatWasWrongAndWhereTheOptionsAreListed) {
  const std::string head = "unknown option --";  // 17 characters
  // Characters left for the option's name after the head. The limit does not count the ellipsis: a
  // name of exactly room characters stays whole, and one more is cut back to room with the
  // ellipsis added.
  const std::size_t room = command_line::box_line_characters - head.size();
  // Repeats a whole string, not a char, because one character may take several bytes in UTF-8.
  auto times = [](std::size_t count, const std::string& one) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += one;
    return text;
  };
  struct Case {
    std::string argument;
    std::string said;  // the first line
  };
  const Case cases[] = {
      {"--bogus", "unknown option --bogus"},
      {"--" + times(room, "x"), head + times(room, "x")},
      {"--" + times(room + 1, "x"), head + times(room, "x") + "\u2026"},
      {"--" + times(30000, "x"), head + times(room, "x") + "\u2026"},
      {"--" + times(30000, "\u00fc"), head + times(room, "\u00fc") + "\u2026"},
      {"--" + times(30000, "\U0001F600"), head + times(room, "\U0001F600") + "\u2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument.substr(0, 40));
    std::string error;
    ASSERT_FALSE(command_line::parse(viewer::program, {c.argument}, error));
    // The box is made from the program's name and the refusal alone, and the whole text is
    // compared, so any further line would fail.
    EXPECT_EQ(command_line::refusal_box(viewer::program.name, error),
              c.said + "\nintro-show --help lists the options.");
  }
}

}  // namespace
