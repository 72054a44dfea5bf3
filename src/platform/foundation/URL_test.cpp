#include "platform/foundation/URL.h"

#include <gtest/gtest.h>

#include "platform/foundation/URLComponents.h"

namespace brindlecue::platform {
namespace {

TEST(URL, SplitsAnAbsoluteURLIntoItsComponents) {
    auto url = URL::fromString("https://user:p%40ss@Example.com:8443/a/b%20c/file.tar.gz?x=1&y=%26#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->user(), "user");
    EXPECT_EQ(url->password(), "p@ss");
    EXPECT_EQ(url->host(), "Example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a/b c/file.tar.gz");
    EXPECT_EQ(url->percentEncodedPath(), "/a/b%20c/file.tar.gz");
    EXPECT_EQ(url->pathComponents(), (std::vector<std::string>{"/", "a", "b c", "file.tar.gz"}));
    EXPECT_EQ(url->lastPathComponent(), "file.tar.gz");
    EXPECT_EQ(url->pathExtension(), "gz");
    EXPECT_EQ(url->query(), "x=1&y=%26");
    EXPECT_EQ(url->fragment(), "frag");
    EXPECT_EQ(url->absoluteString(), "https://user:p%40ss@Example.com:8443/a/b%20c/file.tar.gz?x=1&y=%26#frag");

    auto v6 = URL::fromString("http://[::1]:8080/");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host(), "::1");
    EXPECT_EQ(v6->port(), 8080);
    EXPECT_EQ(v6->path(), "/");

    auto bare = URL::fromString("http://h");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->path(), "");
    EXPECT_FALSE(bare->port());
    EXPECT_FALSE(bare->query());
}

TEST(URL, RefusesTextThatIsNoURL) {
    for (const char* text : {"", "http://a b/", "http://h/%zz", "http://h/%4", "http://h:port/", "http://h:99999/",
                             "http://[::1/", "http://h/a#b#c", "http://h/\xc3\xa9", "http://h/{x}", "a\"b"}) {
        EXPECT_FALSE(URL::fromString(text)) << text;
    }
    // Lenient where the platform is: an empty port, a relative reference.
    EXPECT_TRUE(URL::fromString("http://h:/x"));
    EXPECT_TRUE(URL::fromString("relative/path?q"));
}

TEST(URL, ResolvesReferencesAsRFC3986Says) {
    auto base = *URL::fromString("http://a/b/c/d;p?q");
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"},        {"g", "http://a/b/c/g"},       {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"},      {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"}, {"#s", "http://a/b/c/d;p?q#s"},
        {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"},   {"..", "http://a/b/"},
        {"../g", "http://a/b/g"}, {"../../g", "http://a/g"},  {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},   {"g.", "http://a/b/c/g."},  {"./../g", "http://a/b/g"},
        {"g/../h", "http://a/b/c/h"}, {"g;x=1/../y", "http://a/b/c/y"},
    };
    for (const auto& [reference, expected] : cases) {
        auto url = URL::fromString(reference, base);
        ASSERT_TRUE(url) << reference;
        EXPECT_EQ(url->absoluteString(), expected) << reference;
    }
    auto relative = *URL::fromString("x/y", *URL::fromString("http://h/api/"));
    EXPECT_EQ(relative.relativeString(), "x/y");
    EXPECT_EQ(relative.baseURL()->absoluteString(), "http://h/api/");
    EXPECT_EQ(relative.host(), "h");
    EXPECT_EQ(relative.absoluteURL().absoluteString(), "http://h/api/x/y");
    EXPECT_FALSE(relative == *URL::fromString("http://h/api/x/y"));
}

TEST(URL, AppendsAndRemovesPathComponents) {
    auto api = *URL::fromString("http://h/api?x=1");
    EXPECT_EQ(api.appendingPathComponent("").absoluteString(), "http://h/api/?x=1");
    EXPECT_EQ(api.appendingPathComponent("a b").absoluteString(), "http://h/api/a%20b?x=1");
    EXPECT_EQ(URL::fromString("http://h/")->appendingPathComponent("v3").absoluteString(), "http://h/v3");
    EXPECT_EQ(URL::fromString("http://h/a/b/")->deletingLastPathComponent().absoluteString(), "http://h/a/");

    auto file = URL::fileURL("/tmp/my file.png");
    EXPECT_TRUE(file.isFileURL());
    EXPECT_EQ(file.absoluteString(), "file:///tmp/my%20file.png");
    EXPECT_EQ(file.path(), "/tmp/my file.png");
    EXPECT_EQ(URL::fileURL("/tmp/d", true).absoluteString(), "file:///tmp/d/");
}

TEST(URL, PercentEncodesWithThePlatformSets) {
    auto query = CharacterSet::urlQueryAllowed().removing(":#[]@!$&'()*+,;=");
    EXPECT_EQ(URL::addingPercentEncoding("a b&c=d/e?f~é", query), "a%20b%26c%3Dd/e?f~%C3%A9");
    EXPECT_EQ(URL::addingPercentEncoding("a;b/c", CharacterSet::urlPathAllowed()), "a%3Bb/c");
    EXPECT_EQ(URL::addingPercentEncoding("[::1]", CharacterSet::urlHostAllowed()), "[::1]");
    EXPECT_EQ(URL::addingPercentEncoding("u:p@", CharacterSet::urlUserAllowed()), "u%3Ap%40");

    EXPECT_EQ(URL::removingPercentEncoding("a%20b%C3%A9"), "a b\xc3\xa9");
    EXPECT_FALSE(URL::removingPercentEncoding("a%2"));
    EXPECT_FALSE(URL::removingPercentEncoding("%FF"));  // not UTF-8
}

TEST(URLComponents, ReadsAndWritesQueryItems) {
    auto c = *URLComponents::fromString("http://h/p?a=1&b&c=x%20y&=e");
    auto items = *c.queryItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], (URLQueryItem{"a", "1"}));
    EXPECT_EQ(items[1], (URLQueryItem{"b", std::nullopt}));
    EXPECT_EQ(items[2], (URLQueryItem{"c", "x y"}));
    EXPECT_EQ(items[3], (URLQueryItem{"", "e"}));

    c.setQueryItems(std::vector<URLQueryItem>{{"q", "a b&c=d+e"}, {"flag", std::nullopt}});
    EXPECT_EQ(c.string(), "http://h/p?q=a%20b%26c%3Dd%2Be&flag");
    auto back = *URLComponents::fromURL(*c.url()).queryItems();
    EXPECT_EQ(back[0].value, "a b&c=d+e");

    c.setQueryItems(std::nullopt);
    c.setPath("/a b");
    c.setHost("exa mple");
    c.port = 81;
    c.setFragment("f g");
    EXPECT_EQ(c.string(), "http://exa%20mple:81/a%20b#f%20g");
    EXPECT_EQ(c.path(), "/a b");

    URLComponents relative;
    relative.setPath("no/authority");
    relative.percentEncodedHost = "h";
    EXPECT_FALSE(relative.url());  // a path must start with "/" after an authority
}

TEST(URL, ReferencesWithoutABaseAreNormalisedOnlyWhenResolved) {
    // Dot segments at the start of a relative reference, and a reference to a base without a path.
    auto base = *URL::fromString("http://h");
    EXPECT_EQ(URL::fromString("g", base)->absoluteString(), "http://h/g");
    EXPECT_EQ(URL::fromString("../g", base)->absoluteString(), "http://h/g");
    EXPECT_EQ(URL::fromString("./g/.", base)->absoluteString(), "http://h/g/");
    auto noHost = *URL::fromString("file:a/b");
    EXPECT_EQ(URL::fromString("c", noHost)->absoluteString(), "file:a/c");
    EXPECT_EQ(URL::fromString("../c", *URL::fromString("x:y"))->absoluteString(), "x:c");
    // An empty reference against an empty base is nothing.
    auto empty = URL::fromString("name")->deletingLastPathComponent();
    EXPECT_EQ(empty.absoluteString(), "");
    EXPECT_FALSE(URL::fromString("", empty));
    EXPECT_EQ(URL::fromString("", base)->absoluteString(), "http://h");
    EXPECT_FALSE(URL::fromString("http://a b/", base));

    // Relative URLs compare by their text and their bases.
    auto a = *URL::fromString("x", base), b = *URL::fromString("x", base);
    auto c = *URL::fromString("x", *URL::fromString("http://other"));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == *URL::fromString("x"));
    EXPECT_TRUE(*URL::fromString("x") == *URL::fromString("x"));
}

TEST(URL, AuthoritiesWithUsersAndLiteralAddressesRoundTrip) {
    auto full = *URL::fromString("https://us%20er:pw@[fe80::1]:8080/p/");
    EXPECT_EQ(full.user(), "us er");
    EXPECT_EQ(full.password(), "pw");
    EXPECT_EQ(full.host(), "fe80::1");
    EXPECT_EQ(full.port(), 8080);
    EXPECT_TRUE(full.hasDirectoryPath());
    EXPECT_EQ(full.path(), "/p");
    // Rebuilt from its parts, the brackets and the user come back.
    EXPECT_EQ(full.appendingPathComponent("q").absoluteString(), "https://us%20er:pw@[fe80::1]:8080/p/q");
    auto userOnly = *URL::fromString("ftp://anon@h/");
    EXPECT_EQ(userOnly.user(), "anon");
    EXPECT_FALSE(userOnly.password());
    EXPECT_EQ(userOnly.appendingPathComponent("f").absoluteString(), "ftp://anon@h/f");
    EXPECT_FALSE(URL::fromString("http://h/")->user());
    EXPECT_FALSE(URL::fromString("http://h/")->password());

    for (const char* text : {"http://u[1]@h/", "http://[]/", "http://[::g]/", "http://[::1]x/", "http://h]/",
                             "http://h/[x]", "http://h:123456/"}) {
        EXPECT_FALSE(URL::fromString(text)) << text;
    }
    // Text before a colon that is no scheme leaves the whole a relative reference.
    for (const char* text : {"1http://h/", "ht*tp://h/"}) {
        ASSERT_TRUE(URL::fromString(text)) << text;
        EXPECT_FALSE(URL::fromString(text)->scheme()) << text;
        EXPECT_FALSE(URL::fromString(text)->host()) << text;
    }
    // A literal address without a port, and a scheme with the marks it may hold.
    EXPECT_EQ(URL::fromString("http://[::1]/")->host(), "::1");
    EXPECT_EQ(URL::fromString("coap+tcp.x-y://h/")->scheme(), "coap+tcp.x-y");
}

TEST(URL, PathsOfEveryShape) {
    EXPECT_TRUE(URL::fromString("http://h")->pathComponents().empty());
    EXPECT_EQ(URL::fromString("http://h")->lastPathComponent(), "");
    EXPECT_EQ(URL::fromString("http://h/.hidden")->pathExtension(), "");
    EXPECT_EQ(URL::fromString("http://h/noext")->pathExtension(), "");
    EXPECT_FALSE(URL::fromString("http://h/a")->hasDirectoryPath());
    EXPECT_FALSE(URL::fromString("http://h")->hasDirectoryPath());
    EXPECT_FALSE(URL::fromString("http://h/")->isFileURL());
    EXPECT_FALSE(URL::fromString("relative")->isFileURL());
    EXPECT_TRUE(URL::fromString("FILE:///x")->isFileURL());
    EXPECT_FALSE(URL::fromString("fila:///x")->isFileURL());
    // A path component that starts with "/" does not double the slash.
    EXPECT_EQ(URL::fromString("http://h/a/")->appendingPathComponent("/b").absoluteString(), "http://h/a/b");
    EXPECT_EQ(URL::fromString("rel")->appendingPathComponent("x").absoluteString(), "rel/x");
    EXPECT_EQ(URL::fromString("http://h/a")->deletingLastPathComponent().absoluteString(), "http://h/");
    EXPECT_EQ(URL::fromString("name")->deletingLastPathComponent().absoluteString(), "");
    EXPECT_EQ(URL::fileURL("/tmp/d/", true).absoluteString(), "file:///tmp/d/");
    EXPECT_EQ(URL::fileURL("", true).absoluteString(), "file:///");
    // Text that is not percent-encoded UTF-8 is shown as it is.
    EXPECT_EQ(URL::fromString("http://h/a%FFb")->path(), "/a%FFb");
}

TEST(URLComponents, ComponentsOfRelativeURLsAndURLsMadeFromParts) {
    EXPECT_FALSE(URLComponents::fromString("http://a b/"));
    auto relative = *URL::fromString("x/y?q=1", *URL::fromString("http://h/base/"));
    auto own = URLComponents::fromURL(relative, false);
    EXPECT_FALSE(own.host());
    EXPECT_EQ(own.path(), "x/y");
    auto resolved = URLComponents::fromURL(relative, true);
    EXPECT_EQ(resolved.host(), "h");
    EXPECT_EQ(resolved.path(), "/base/x/y");

    URLComponents c;
    EXPECT_FALSE(c.queryItems());
    c.percentEncodedQuery = "";
    EXPECT_TRUE(c.queryItems()->empty());
    EXPECT_FALSE(c.user());
    c.setUser("u:s");
    c.setPassword("p@w");
    EXPECT_EQ(c.user(), "u:s");
    EXPECT_EQ(c.password(), "p@w");
    // A user or a port without a host still makes an authority.
    c.scheme = "http";
    c.setPath("/p");
    EXPECT_EQ(c.string(), "http://u%3As:p%40w@/p?");
    URLComponents portOnly;
    portOnly.port = 8080;
    EXPECT_EQ(portOnly.string(), "//:8080");
    // Without an authority a path may not start with "//".
    URLComponents doubled;
    doubled.setPath("//x");
    EXPECT_FALSE(doubled.url());
    doubled.setPath("/x");
    EXPECT_EQ(doubled.url()->absoluteString(), "/x");
    // Text that is not percent-encoded UTF-8 is given as it is.
    URLComponents raw;
    raw.percentEncodedHost = "h%FF";
    EXPECT_EQ(raw.host(), "h%FF");
}

}  // namespace
}  // namespace brindlecue::platform
