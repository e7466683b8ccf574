/*
 * Checks the log filter, the layout of log lines, and the records a user sees on standard error.
 * The first tests call the parsing and formatting functions directly: a filter text gives a level
 * for a target, and a record becomes one bracketed line. The Logging tests then run the whole tool
 * against a virtual mouse, where the -v count or the MIREL_LOG variable decides which of the two
 * expected texts, kOpening and kExchange, come out. Standard output has to stay the same whatever
 * is logged.
 */
#include "output/logging.h"

#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace mirel::cli {
namespace {

using spdlog::level::level_enum;

TEST(LogFilter, LongestMatchingTargetWins) {
  struct Case {
    const char* filter;
    const char* target;
    level_enum level;
  };
  // A target is matched by plain prefix, so "mirel" covers mirel_cli, and the longer of two
  // matching prefixes wins wherever it stands: for mirel_hid::transport, "off" beats
  // "mirel=DEBUG". A lone level applies to every target. Level names ignore case and spaces around
  // the parts are dropped. A filter with no usable directive falls back to errors only, but one
  // whose directives merely match nothing turns the target off.
  const Case cases[] = {
      {"mirel_cli=warn,mirel_hid=warn", "mirel_hid::transport", level_enum::warn},
      {"mirel_cli=debug,mirel_hid=debug", "mirel_cli", level_enum::debug},
      {"trace", "mirel_hid::transport", level_enum::trace},
      {"TRACE", "anything", level_enum::trace},
      {"info,mirel_hid::transport=Off", "mirel_hid::transport", level_enum::off},
      {"mirel_hid::transport=off, mirel=DEBUG", "mirel_hid::transport", level_enum::off},
      {"mirel_hid::transport=off,mirel=debug", "mirel_cli", level_enum::debug},
      {" mirel_hid = error ", "mirel_hid::transport", level_enum::err},
      {"mirel_hid", "mirel_hid::transport", level_enum::trace},  // bare target: every level
      {"mirel_cli=info", "mirel_hid::transport", level_enum::off},  // nothing matches
      {"", "mirel_cli", level_enum::err},      // no directive: errors only
      {" , ,", "mirel_cli", level_enum::err},
      {"mirel_cli=loud", "mirel_cli", level_enum::err},  // the only directive is unreadable
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LogFilter::parse(c.filter).level_for(c.target), c.level)
        << c.filter << " / " << c.target;
  }
  // Only the unreadable directive is recorded, with its full text, so that it can be quoted in a
  // warning. The valid "info" beside it is not rejected along with it.
  EXPECT_EQ(LogFilter::parse("mirel_cli=loud,info").rejected,
            (std::vector<std::string>{"mirel_cli=loud"}));
}

// Each -v lowers the threshold by one level from warn to trace. Counts above three stay at trace,
// up to 255.
TEST(LogFilter, DefaultFollowsTheVerboseCount) {
  EXPECT_EQ(default_log_filter(0), "mirel_cli=warn,mirel_hid=warn");
  EXPECT_EQ(default_log_filter(1), "mirel_cli=info,mirel_hid=info");
  EXPECT_EQ(default_log_filter(2), "mirel_cli=debug,mirel_hid=debug");
  EXPECT_EQ(default_log_filter(3), "mirel_cli=trace,mirel_hid=trace");
  EXPECT_EQ(default_log_filter(255), "mirel_cli=trace,mirel_hid=trace");
}

TEST(LogFilter, StyleWordsAreExact) {
  EXPECT_EQ(color_choice("always"), ColorChoice::Always);
  EXPECT_EQ(color_choice("never"), ColorChoice::Never);
  // Unlike level names, style words are case sensitive. An unknown word gives Auto and no error,
  // and so does the null pointer that getenv returns for an unset variable.
  EXPECT_EQ(color_choice("ALWAYS"), ColorChoice::Auto);
  EXPECT_EQ(color_choice("auto"), ColorChoice::Auto);
  EXPECT_EQ(color_choice(nullptr), ColorChoice::Auto);
}

TEST(LogLine, LayoutPadsTheLevelAndIndentsFurtherLines) {
  // Level names are padded to five characters, so WARN and INFO get an extra space and the targets
  // line up. Each further line of the message is indented by four spaces, and the line end is
  // added by the formatter.
  EXPECT_EQ(format_log_line(level_enum::warn, "mirel_cli", "one\ntwo", Colored::No),
            "[WARN  mirel_cli] one\n    two\n");
  EXPECT_EQ(format_log_line(level_enum::trace, "mirel_hid::transport", "RX", Colored::No),
            "[TRACE mirel_hid::transport] RX\n");
  EXPECT_EQ(format_log_line(level_enum::err, "t", "m", Colored::No), "[ERROR t] m\n");
  EXPECT_EQ(format_log_line(level_enum::info, "t", "m", Colored::No), "[INFO  t] m\n");
  // The exact colour codes are left open here. Some escape sequence must be present, and the level
  // word must not be split by one.
  const std::string colored = format_log_line(level_enum::debug, "t", "m", Colored::Yes);
  EXPECT_NE(colored.find("\x1b["), std::string::npos);
  EXPECT_NE(colored.find("DEBUG"), std::string::npos);
}

// As on a terminal: a record's control characters are shown, its line
// breaks keep the layout, and the colours the layout adds stay colours.
TEST(LogLine, EscapedControlsAreShownButLineBreaksKept) {
  // The escape, bell, delete and tab bytes each become a visible \xNN. The pair c2 9b is the UTF-8
  // form of the single control character U+009B, so it is shown as one \x9b and not as two bytes.
  // The newline is not escaped but starts an indented line.
  EXPECT_EQ(format_log_line(level_enum::debug, "t", "serial AB\x1b[2J\a\x7f\xc2\x9b\nnext\tline",
                            Colored::No, Controls::Escaped),
            "[DEBUG t] serial AB\\x1b[2J\\x07\\x7f\\x9b\n    next\\x09line\n");
  EXPECT_EQ(format_log_line(level_enum::debug, "t", "AB\x1b[2J", Colored::No, Controls::Kept),
            "[DEBUG t] AB\x1b[2J\n");
  // Escaping covers the message only. The coloured line must equal one built from text that was
  // already escaped, which fails if the layout's own colour codes are escaped too.
  EXPECT_EQ(format_log_line(level_enum::debug, "t", "m\x1b", Colored::Yes, Controls::Escaped),
            format_log_line(level_enum::debug, "t", "m\\x1b", Colored::Yes, Controls::Kept));
}

class Logging : public mirel::testing::CliTest {
 protected:
  // The base SetUp runs before scenario(). The path is fixed because kOpening quotes it.
  void SetUp() override {
    CliTest::SetUp();
    scenario("device 1532:008a path=/dev/hidraw3\n");
  }
};

// The one record expected at debug level, written when the mouse is opened.
constexpr const char* kOpening =
    "[DEBUG mirel_hid::transport] opening Razer device 1532:008a interface 0 path "
    "\"/dev/hidraw3\"\n";
// The two records of a DPI read at trace level. In the reply, 03 20 appears twice: 0x0320 is 800,
// once for X and once for Y, which matches the 800x800 on standard output.
constexpr const char* kExchange =
    "[TRACE mirel_hid::transport] TX class=04 cmd=85 txn=ff size=7 args=[01, 00, 00, 00, 00, "
    "00, 00]\n"
    "[TRACE mirel_hid::transport] RX status=02 args=[01, 03, 20, 03, 20, 00, 00]\n";

TEST_F(Logging, VerboseCountChoosesTheRecords) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Flags before and after the command are added together and the long form counts as well, so "-v
  // dpi --verbose -v" reaches trace just as -vvv does. A single -v shows nothing because a DPI
  // read has no record at info level.
  const Case cases[] = {
      {{"dpi"}, ""},
      {{"-v", "dpi"}, ""},
      {{"-vv", "dpi"}, kOpening},
      {{"dpi", "-v", "-v"}, kOpening},
      {{"-vvv", "dpi"}, std::string(kOpening) + kExchange},
      {{"-v", "dpi", "--verbose", "-v"}, std::string(kOpening) + kExchange},
  };
  for (const Case& c : cases) {
    const auto run = mirel(c.args);
    // Log records must not leak into standard output, which scripts may read.
    EXPECT_EQ(run.out, "800x800\n");
    EXPECT_EQ(run.err, c.err) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.status, 0);
  }
}

TEST_F(Logging, EnvironmentFilterReplacesTheVerboseCount) {
  // The variable wins in both directions: it raises a single -v to trace here, and the next lines
  // lower -vvv.
  EXPECT_EQ(mirel({"dpi", "-v"}, {{"MIREL_LOG", "trace"}}).err,
            std::string(kOpening) + kExchange);
  // A variable that is set but empty still replaces the count. It parses as errors only, so
  // nothing is logged despite -vvv.
  EXPECT_EQ(mirel({"-vvv", "dpi"}, {{"MIREL_LOG", ""}}).err, "");
  EXPECT_EQ(mirel({"-vvv", "dpi"}, {{"MIREL_LOG", "mirel_hid::transport=debug"}}).err, kOpening);
  // The warning has the target mirel_cli, which this filter does not enable, and it still appears.
  // It also has to come before the opening record.
  EXPECT_EQ(mirel({"dpi"}, {{"MIREL_LOG", "mirel_hid=debug,bogus=loud"}}).err,
            "[WARN  mirel_cli] ignoring invalid log directive \"bogus=loud\"\n" +
                std::string(kOpening));
}

// Nothing else can be logged in these runs, yet a directive that could not
// be read is still reported, coloured as asked.
TEST_F(Logging, InvalidDirectivesAreReportedWhenNoRecordCanPass) {
  struct Case {
    mirel::testing::EnvChanges env;
    std::string err;
  };
  // At the levels these filters give, a warning from mirel_cli would be dropped, so it has to
  // bypass the filter. A directive with an empty target is refused, and it is quoted without the
  // space that stood before it. The last case fixes the exact colour codes of a warning line.
  const Case cases[] = {
      {{{"MIREL_LOG", "bogus=loud"}},
       "[WARN  mirel_cli] ignoring invalid log directive \"bogus=loud\"\n"},
      {{{"MIREL_LOG", "mirel_hid=info, =debug"}},
       "[WARN  mirel_cli] ignoring invalid log directive \"=debug\"\n"},
      {{{"MIREL_LOG", "bogus=loud"}, {"MIREL_LOG_STYLE", "always"}},
       "\x1b[2m[\x1b[0m\x1b[33mWARN \x1b[0m mirel_cli\x1b[2m]\x1b[0m ignoring invalid log "
       "directive \"bogus=loud\"\n"},
  };
  for (const Case& c : cases) {
    const auto run = mirel({"dpi"}, c.env);
    EXPECT_EQ(run.out, "800x800\n");
    EXPECT_EQ(run.err, c.err) << ::testing::PrintToString(c.env);
    EXPECT_EQ(run.status, 0);
  }
}

TEST_F(Logging, ColourOnlyWhenAskedForExactlyOrOnATerminal) {
  // Standard error is not a terminal in these runs, so Auto means no colour. "ALWAYS" counts as
  // Auto and therefore gives the same plain text as "never".
  EXPECT_EQ(mirel({"-vv", "dpi"}, {{"MIREL_LOG_STYLE", "ALWAYS"}}).err, kOpening);
  EXPECT_EQ(mirel({"-vv", "dpi"}, {{"MIREL_LOG_STYLE", "never"}}).err, kOpening);
  const std::string colored = mirel({"-vv", "dpi"}, {{"MIREL_LOG_STYLE", "always"}}).err;
  EXPECT_NE(colored.find("\x1b["), std::string::npos);
  EXPECT_NE(colored.find("opening Razer device 1532:008a"), std::string::npos);
}

TEST_F(Logging, NothingIsLoggedWhenNoMouseIsOpened) {
  // This replaces the mouse from SetUp with an empty scenario. The opening record belongs to a
  // mouse that was found, so a failed search leaves only the error.
  scenario("");
  const auto run = mirel({"-vv", "dpi"});
  EXPECT_EQ(run.err, "Error: no Razer device with VID:PID 1532:0000 found on this system\n");
  EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace mirel::cli
