/*
 * Tests vovodive::url::parse, which reads text into a URL record (scheme, credentials, host, port,
 * path, query and fragment), and href(), which writes that record back in normal form. The suites
 * check the serialized form and that it is a fixed point, the exact error string for each refused
 * input, individual fields and origin(), path_segments() and default_port(). Each parameterized
 * suite takes one small struct per row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "util/url.h"

namespace vovodive::url {
namespace {

// An input and the href it must serialize to.
struct Serialized {
  const char* input;
  const char* href;
};

class UrlParseTest : public testing::TestWithParam<Serialized> {};

// Parsing the href again must give the same href, which catches normalization that needs a second
// pass to settle.
TEST_P(UrlParseTest, SerializesToTheNormalForm) {
  const auto& c = GetParam();
  auto url = parse(c.input);
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->href(), c.href);
  // The normal form is a fixed point: reading it again changes nothing.
  auto again = parse(url->href());
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->href(), c.href);
}

// Covered here: lower-casing of special schemes and their hosts, while the host of "foo" keeps its
// case; dropping default ports; trimming leading and trailing controls and spaces and removing
// tabs and newlines; backslashes read as slashes; resolving dot segments, including escaped %2e;
// and percent-encoding in each component. Also covered: host forms. In [1:0:0:2:0:0:0:3] the run
// of three zeros is the longest, so it becomes "::". 2130706433 is 127·16777216 + 1, which gives
// 127.0.0.1.
INSTANTIATE_TEST_SUITE_P(
    Forms, UrlParseTest,
    testing::Values(
        Serialized{"https://EXAM.localhost:8443/a/./b/../c?x=1#f", "https://exam.localhost:8443/a/c?x=1#f"},
        Serialized{"HTTPS://a", "https://a/"},
        Serialized{"http://a:80/", "http://a/"},
        Serialized{"https://a:443", "https://a/"},
        Serialized{"wss://a:443/s", "wss://a/s"},
        Serialized{"http://a:/x", "http://a/x"},
        Serialized{"http://a:8080", "http://a:8080/"},
        Serialized{"http://a:65535/", "http://a:65535/"},
        Serialized{"\x01  http://a/\tb\n\r  \x1f", "http://a/b"},
        Serialized{"http:\\\\x\\y\\z", "http://x/y/z"},
        Serialized{"http:x", "http://x/"},
        Serialized{"https:///x", "https://x/"},
        Serialized{"http://a/%2e%2E/b/%41/.%2e", "http://a/b/"},
        Serialized{"http://a/b/.", "http://a/b/"},
        Serialized{"https://a/..//x", "https://a//x"},
        Serialized{"http://h/a b\"<>?q=a b'<#f a`", "http://h/a%20b%22%3C%3E?q=a%20b%27%3C#f%20a%60"},
        Serialized{"http://h/é?é#é", "http://h/%C3%A9?%C3%A9#%C3%A9"},
        Serialized{"http://a/?", "http://a/?"},
        Serialized{"http://a/#", "http://a/#"},
        Serialized{"http://u:p w@h/", "http://u:p%20w@h/"},
        Serialized{"http://a@b@h/", "http://a%40b@h/"},
        Serialized{"http://[::1]:3000/", "http://[::1]:3000/"},
        Serialized{"http://[0:0:0:0:0:ffff:7f00:1]/", "http://[::ffff:7f00:1]/"},
        Serialized{"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
        Serialized{"http://[::127.0.0.1]/", "http://[::7f00:1]/"},
        Serialized{"http://0x7f.1/", "http://127.0.0.1/"},
        Serialized{"http://2130706433/", "http://127.0.0.1/"},
        Serialized{"http://0177.0.0.1./", "http://127.0.0.1/"},
        Serialized{"http://%41.com/", "http://a.com/"},
        Serialized{"http://MÜNCHEN.de/", "http://xn--mnchen-3ya.de/"},
        Serialized{"mailto:a@b.c", "mailto:a@b.c"},
        Serialized{"tel:+33 1 23", "tel:+33 1 23"},
        Serialized{"data:text/plain,hi there", "data:text/plain,hi there"},
        Serialized{"blob:https://a/7f3c-uuid", "blob:https://a/7f3c-uuid"},
        Serialized{"javascript:alert(1)", "javascript:alert(1)"},
        Serialized{"Dovoridi://localhost/x", "dovoridi://localhost/x"},
        Serialized{"foo://H:1/p", "foo://H:1/p"},
        Serialized{"foo://h", "foo://h"},
        Serialized{"foo:/a/../../b", "foo:/b"},
        Serialized{"foo:/.//x", "foo:/.//x"},
        Serialized{"file:///etc/x", "file:///etc/x"},
        Serialized{"file://localhost/x", "file:///x"},
        Serialized{"file:etc", "file:///etc"}));

// An input and the exact error message it must produce.
struct Refused {
  const char* input;
  const char* error;
};

class UrlErrorTest : public testing::TestWithParam<Refused> {};

// url->href() is streamed only when the assertion fails, that is, only when a value exists to
// read.
TEST_P(UrlErrorTest, NamesTheFault) {
  auto url = parse(GetParam().input);
  ASSERT_FALSE(url) << url->href();
  EXPECT_EQ(url.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UrlErrorTest,
    testing::Values(Refused{"", "relative URL without a base"}, Refused{"   ", "relative URL without a base"},
                    Refused{"exam/page", "relative URL without a base"},
                    Refused{"/absolute/path", "relative URL without a base"},
                    Refused{"1http://a/", "relative URL without a base"},
                    Refused{"ht tp://a/", "relative URL without a base"},
                    Refused{"http://", "empty host"}, Refused{"https://?q", "empty host"},
                    Refused{"http://u@/", "empty host"}, Refused{"http://:80/", "empty host"},
                    Refused{"foo://:80/", "empty host"},
                    Refused{"http://a:65536/", "invalid port number"},
                    Refused{"http://a:99999999999999999999/", "invalid port number"},
                    Refused{"http://a:8x/", "invalid port number"}, Refused{"http://a:-1/", "invalid port number"},
                    Refused{"http://a b/", "invalid domain character"},
                    Refused{"http://a%25b/", "invalid domain character"},
                    Refused{"http://a%00b/", "invalid domain character"},
                    Refused{"http://a<b/", "invalid domain character"},
                    Refused{"http://a^b/", "invalid domain character"},
                    Refused{"http://[1:2/", "invalid IPv6 address"},
                    Refused{"http://[::1::]/", "invalid IPv6 address"},
                    Refused{"http://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address"},
                    Refused{"http://[1:2:3:4:5:6:7]/", "invalid IPv6 address"},
                    Refused{"http://[::1.2.3.256]/", "invalid IPv6 address"},
                    Refused{"http://[g::]/", "invalid IPv6 address"},
                    Refused{"http://1.2.3.4.5/", "invalid IPv4 address"},
                    Refused{"http://256.0.0.1/", "invalid IPv4 address"},
                    Refused{"http://1.2.3.09/", "invalid IPv4 address"},
                    Refused{"http://4294967296/", "invalid IPv4 address"},
                    Refused{"http://xn--a/", "invalid international domain name"},
                    Refused{"foo://a b/", "invalid host character"}));

// Username and password keep their case, while the host is lower-cased. Query and fragment are
// kept without their "?" and "#". origin() joins the scheme, the host and any non-default port.
TEST(UrlComponentsTest, KeepsWhatTheShellAndTheDownloadsRead) {
  auto page = parse("HTTPS://User:Pw@Exam.LOCALHOST:8443/a/b?q#f");
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->scheme, "https");
  EXPECT_EQ(page->username, "User");
  EXPECT_EQ(page->password, "Pw");
  EXPECT_EQ(page->host, "exam.localhost");
  EXPECT_EQ(page->port, 8443);
  EXPECT_EQ(page->path, "/a/b");
  EXPECT_FALSE(page->opaque_path);
  EXPECT_EQ(page->query, "q");
  EXPECT_EQ(page->fragment, "f");
  EXPECT_EQ(page->origin(), "https://exam.localhost:8443");

  auto plain = parse("http://localhost:3000/");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->port, 3000);
  EXPECT_EQ(plain->query, std::nullopt);
  EXPECT_EQ(plain->fragment, std::nullopt);

  auto default_port = parse("https://a:443/");
  ASSERT_TRUE(default_port);
  // A default port, even when written out, is stored as no port.
  EXPECT_EQ(default_port->port, std::nullopt);

  // mailto has no host and an opaque path; the query is still split off, and the origin is the
  // string "null".
  auto mail = parse("mailto:a@b.c?subject=x");
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->host, std::nullopt);
  EXPECT_TRUE(mail->opaque_path);
  EXPECT_EQ(mail->path, "a@b.c");
  EXPECT_EQ(mail->query, "subject=x");
  EXPECT_EQ(mail->origin(), "null");
}

struct Segments {
  const char* input;
  std::optional<std::vector<std::string>> segments;
};

class UrlSegmentsTest : public testing::TestWithParam<Segments> {};

// path_segments splits the path after its leading "/" and keeps escapes undecoded and a trailing
// empty segment. The path "/" gives one empty segment, an empty path gives none, and an opaque
// path gives nullopt.
TEST_P(UrlSegmentsTest, SplitsThePath) {
  auto url = parse(GetParam().input);
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->path_segments(), GetParam().segments);
}

using Names = std::vector<std::string>;
INSTANTIATE_TEST_SUITE_P(
    Paths, UrlSegmentsTest,
    testing::Values(Segments{"https://a/files/report%20final.pdf?x=1", Names{"files", "report%20final.pdf"}},
                    Segments{"https://a/files/", Names{"files", ""}}, Segments{"https://a", Names{""}},
                    Segments{"foo://h", Names{}}, Segments{"blob:https://a/7f3c-uuid", std::nullopt},
                    Segments{"data:text/plain,hello", std::nullopt}));

// Only special schemes with a network port have a default; file and unknown schemes give nullopt.
TEST(UrlDefaultPortTest, KnowsTheSpecialSchemes) {
  EXPECT_EQ(default_port("http"), 80);
  EXPECT_EQ(default_port("ws"), 80);
  EXPECT_EQ(default_port("https"), 443);
  EXPECT_EQ(default_port("wss"), 443);
  EXPECT_EQ(default_port("ftp"), 21);
  EXPECT_EQ(default_port("file"), std::nullopt);
  EXPECT_EQ(default_port("dovoridi"), std::nullopt);
}

}  // namespace
}  // namespace vovodive::url
