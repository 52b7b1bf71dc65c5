/*
 * Tests two shell matchers: WildcardPattern, which matches a whole string against a glob, and
 * UrlPattern, which compiles a pattern text into scheme, host and port, plus optional path, query
 * and fragment, and matches URLs parsed by vovodive::url::parse. Each table of cases runs as a
 * parameterized suite, one test per row. A pattern must compile and a URL must parse before
 * matching is judged. A separate test lists texts that compile must refuse.
 */
#include <gtest/gtest.h>

#include "shell/url_pattern.h"
#include "shell/wildcard.h"
#include "util/url.h"

namespace shell {
namespace {

// One glob row: pattern, subject, and whether it should match.
struct GlobCase {
  const char* pattern;
  const char* subject;
  bool matches;
};

class WildcardPatternTest : public testing::TestWithParam<GlobCase> {};

// Matching is case-sensitive and covers the whole subject. "*" matches any run, including an empty
// one and text with slashes or spaces, and "?" matches nothing but itself. Examples: "*.x.y" fails
// on "x.y" because the dot before x must be there; "a*a" fails on "a" because each a needs a
// character of its own; "a*b*b" matches "abb" only when the first star takes nothing.
TEST_P(WildcardPatternTest, Matches) {
  const auto& c = GetParam();
  EXPECT_EQ(WildcardPattern::compile(c.pattern).matches(c.subject), c.matches)
      << c.pattern << " against \"" << c.subject << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Globs, WildcardPatternTest,
    testing::Values(GlobCase{"main", "main", true}, GlobCase{"main", "Main", false},
                    GlobCase{"main", "main ", false}, GlobCase{"main", "mai", false},
                    GlobCase{"main", "", false}, GlobCase{"", "", true},
                    GlobCase{"*", "", true}, GlobCase{"*", "any.thing/at all", true},
                    GlobCase{"**", "x", true}, GlobCase{"a*", "a", true},
                    GlobCase{"*.x.y", "a.b.x.y", true}, GlobCase{"*.x.y", "x.y", false},
                    GlobCase{"*.x.y", "ax.y", false}, GlobCase{"a*b*c", "a-b-c", true},
                    GlobCase{"a*b*c", "acb", false}, GlobCase{"a*a", "a", false},
                    GlobCase{"ab*ba", "aba", false}, GlobCase{"a*b*b", "abb", true},
                    GlobCase{"*ab*", "xxaxab", true}, GlobCase{"?", "x", false}));

// One URL row: pattern text, URL text, and whether it should match.
struct PatternCase {
  const char* pattern;
  const char* url;
  bool matches;
};

class UrlPatternTest : public testing::TestWithParam<PatternCase> {};

// Both steps are asserted first, so a bad pattern or URL in the table fails with its error rather
// than looking like a mismatch.
TEST_P(UrlPatternTest, Matches) {
  const auto& c = GetParam();
  auto pattern = UrlPattern::compile(c.pattern);
  ASSERT_TRUE(pattern) << pattern.error();
  auto url = vovodive::url::parse(c.url);
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(pattern->matches(*url), c.matches) << c.pattern << " against " << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, UrlPatternTest,
    testing::Values(
        // Scheme, host and port fixed; path, query and fragment free.
        PatternCase{"https://exam.localhost:8443", "https://exam.localhost:8443/", true},
        PatternCase{"https://exam.localhost:8443", "https://exam.localhost:8443/any/path?q=1#frag", true},
        PatternCase{"https://exam.localhost:8443", "https://exam.localhost/", false},
        PatternCase{"https://exam.localhost:8443", "https://exam.localhost:8444/", false},
        PatternCase{"https://exam.localhost:8443", "http://exam.localhost:8443/", false},
        PatternCase{"https://exam.localhost:8443", "https://sub.exam.localhost:8443/", false},
        PatternCase{"https://Exam.LOCALHOST", "https://exam.localhost/", true},
        // A leading "*" label: any host ending with a dot and the rest, never the rest alone.
        PatternCase{"https://*.exam.localhost", "https://a.exam.localhost/", true},
        PatternCase{"https://*.exam.localhost", "https://a.b.exam.localhost/x", true},
        PatternCase{"https://*.exam.localhost", "https://exam.localhost/", false},
        PatternCase{"https://*.exam.localhost", "https://evilexam.localhost/", false},
        PatternCase{"https://*.exam.localhost", "https://exam.localhost.evil.example/", false},
        // Ports: none means the default port only; the default written out is the same.
        PatternCase{"http://localhost:3000", "http://localhost:3000/", true},
        PatternCase{"http://localhost:3000", "http://localhost:3001/", false},
        PatternCase{"http://localhost:3000", "http://localhost/", false},
        PatternCase{"http://localhost:3000", "http://127.0.0.1:3000/", false},
        PatternCase{"https://h:443", "https://h/", true}, PatternCase{"https://h:*", "https://h:9/", true},
        PatternCase{"https://h:*", "https://h/", true}, PatternCase{"http://*", "http://x.example/p?q", true},
        PatternCase{"http://*", "http://x.example:8080/", false},
        PatternCase{"http://*", "https://x.example/", false},
        // Schemes without an authority.
        PatternCase{"mailto:*", "mailto:a@b.c", true}, PatternCase{"mailto:*", "tel:+331", false},
        PatternCase{"tel:*", "tel:+33 1 23", true}, PatternCase{"https://*", "javascript:alert(1)", false},
        // Path, query and fragment when given; "/" and empty parts accept anything.
        PatternCase{"https://h/a/*", "https://h/a/b", true}, PatternCase{"https://h/a/*", "https://h/b", false},
        PatternCase{"https://h/", "https://h/x/y", true}, PatternCase{"https://h/?#", "https://h/x?y#z", true},
        PatternCase{"https://h?x=1", "https://h/p?x=1", true}, PatternCase{"https://h?x=1", "https://h/?x=2", false},
        PatternCase{"https://h#top", "https://h/#top", true}, PatternCase{"https://h#top", "https://h/", false},
        PatternCase{"*://h", "wss://h/", true}, PatternCase{"*://h:8080", "ftp://h:8080/", true}));

// Refused: no scheme, a malformed scheme, a port that is out of range or not a number, user
// information, and path or host syntax such as ":id", "(a|b)", "{a}" and "+" that this pattern
// language gives no meaning.
TEST(UrlPatternCompileTest, RefusesWhatItCannotMean) {
  for (const char* text :
       {"", "exam.localhost", "://h", "ht tp://h", "https://h:99999", "https://h:8x", "https://h:123456",
        "https://u@h", "https://h/:id", "https://h/(a|b)", "https://h/{a}?", "https://h/a+", "https://(a).h"}) {
    EXPECT_FALSE(UrlPattern::compile(text)) << text;
  }
}

}  // namespace
}  // namespace shell
