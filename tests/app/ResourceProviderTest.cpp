/*
 * Tests the provider that serves UI files from a folder under a custom URL origin, along with the
 * gunzip helper and the lookup of the UI folder. A small zlib helper builds real gzip streams, so
 * tests can plant .gz copies next to plain files. The Resources fixture builds a new provider over
 * its temporary folder for every request and turns the optional response into body text. Tests
 * cover MIME types, preferring the gzip copy, falling back to the index page on navigation,
 * refusing paths that leave the folder, bounded inflation, and the notice page shown for a folder
 * without an index.
 */
#include "AppTestSupport.h"

#include "app/GzipResourceProvider.h"
#include "app/UiResources.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace AppTest;
using app::GzipResourceProvider;
using app::ResourceRequest;

namespace
{

// The origin all tests serve under. The fixture adds a trailing slash when it builds its provider,
// while two tests pass the origin bare and add the slash only in their request URLs.
const std::string origin = "lumaret://ui";

// Compresses text into one complete gzip stream. The window-bits value 31 is zlib's 15 plus 16,
// which asks for a gzip wrapper instead of a zlib header.
std::string gzip(const std::string& text)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case compressed size for this input, and 64 spare bytes are
    // added, so a single Z_FINISH call can write the whole stream before the string is cut to
    // total_out.
    std::string out(deflateBound(&stream, text.size()) + 64, '\0');
    // zlib takes a non-const input pointer, hence the const_cast; deflate only reads through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

class Resources : public ::testing::Test
{
protected:
    // The body served for url, or "<none>" when the request is not handled.
    std::string serve(const std::string& url, bool navigation = false, std::string* mimeType = nullptr)
    {
        // A fresh provider per call, rooted at the fixture's folder, so no provider is shared
        // between requests.
        GzipResourceProvider provider(origin + "/", folder.path);
        const auto response = provider.onRequest(ResourceRequest{url, navigation});
        if (!response)
            return "<none>";
        if (mimeType)
            *mimeType = response->mimeType;
        return std::string(response->body.begin(), response->body.end());
    }

    TemporaryFolder folder;
};

} // namespace

TEST_F(Resources, ServesFilesWithTheirTypesAndPrefersTheGzipCopy)
{
    folder.write("index.html", "<p>index</p>");
    folder.write("app.js", "plain script");
    folder.write("app.js.gz", gzip("inflated script"));
    folder.write("style.css", "body{}");
    std::string type;
    // The bare origin path gives no response here, even though index.html exists and the request
    // is not a navigation.
    EXPECT_EQ(serve(origin + "/"), "<none>");
    EXPECT_EQ(serve(origin + "/index.html", false, &type), "<p>index</p>");
    EXPECT_EQ(type, "text/html");
    // The query string and fragment are dropped before the lookup, and app.js.gz is inflated in
    // preference to app.js, so the body is the gzip copy's text rather than "plain script".
    EXPECT_EQ(serve(origin + "/app.js?v=3#top", false, &type), "inflated script");
    EXPECT_EQ(type, "text/javascript");
    EXPECT_EQ(serve(origin + "/style.css", false, &type), "body{}");
    EXPECT_EQ(type, "text/css");
    EXPECT_EQ(serve("https://elsewhere.example/app.js"), "<none>");
    // This URL starts with the origin's characters but lacks the slash after them, so it is not
    // under the provider's prefix and is refused.
    EXPECT_EQ(serve(origin + "evil.example/app.js"), "<none>");
}

TEST_F(Resources, BadGzipCopyFallsBackToThePlainFileOnly)
{
    folder.write("index.html", "<p>index</p>");
    folder.write("a.js.gz", "not gzip at all");
    folder.write("a.js", "plain a");
    folder.write("b.js.gz", "not gzip at all");
    folder.write("page.gz", "");
    // a.js.gz is not gzip data, so the plain a.js beside it is served instead.
    EXPECT_EQ(serve(origin + "/a.js"), "plain a");
    // With only a damaged gzip copy and no plain file, nothing is served.
    EXPECT_EQ(serve(origin + "/b.js"), "<none>");
    // page.gz exists but is empty, so this navigation gets no response rather than the index page,
    // even though index.html is present.
    EXPECT_EQ(serve(origin + "/page", true), "<none>");
}

TEST_F(Resources, NavigationWithoutAFileGetsTheIndexPage)
{
    folder.write("index.html.gz", gzip("<p>zipped index</p>"));
    std::string type;
    // A navigation to a path with no file gets the index page, here found only as index.html.gz
    // and inflated, with the HTML type.
    EXPECT_EQ(serve(origin + "/settings/ports", true, &type), "<p>zipped index</p>");
    EXPECT_EQ(type, "text/html");
    // A request that is not a navigation, for a file that does not exist, gets no response.
    EXPECT_EQ(serve(origin + "/missing.js", false), "<none>");
}

TEST_F(Resources, ExtensionRunsFromTheLastDotOfThePath)
{
    // The extension runs from the last dot of the whole path, so "v1.2/readme" yields "2/readme",
    // an unknown extension that falls back to text/html just like a name with no dot. "WOFF2"
    // shows that matching ignores case.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"v1.2/readme", "text/html"}, {"font.WOFF2", "font/woff2"}, {"data.json", "application/json"},
        {"noextension", "text/html"}, {"image.svg", "image/svg+xml"}, {"x.unknownext", "text/html"},
    };
    for (const auto& [path, type] : cases)
        EXPECT_EQ(app::mimeTypeForPath(path), type) << path;
}

TEST_F(Resources, PathsThatWouldLeaveTheFolderAreNotServed)
{
    // A second temporary folder outside the served one holds the file that the escape attempts aim
    // at.
    TemporaryFolder outside;
    outside.write("secret.txt", "secret");
    folder.write("ui/index.html", "<p>index</p>");
    folder.write("ui/sub/file.txt", "inside");
    // The outside folder's own name plus secret.txt, so "../../" + secretName climbs from
    // folder/ui to the parent of folder and would name the outside file when both temporary
    // folders share that parent.
    const std::string secretName = std::filesystem::path(outside.path).filename().string() + "/secret.txt";
    // An installer's link inside the folder is followed as a file.
    std::filesystem::create_symlink(outside.file("secret.txt"), folder.file("ui/linked.txt"));

    // Rooted at the ui subfolder, and given the origin without a trailing slash.
    GzipResourceProvider provider(origin, folder.file("ui"));
    const auto body = [&](const std::string& path) {
        const auto response = provider.onRequest(ResourceRequest{origin + "/" + path, false});
        return response ? std::string(response->body.begin(), response->body.end()) : std::string("<none>");
    };
    EXPECT_EQ(body("sub/file.txt"), "inside");
    EXPECT_EQ(body("linked.txt"), "secret");
    // Each of these is refused: plain and nested "..", percent-encoded dots, slashes and
    // backslashes, and an encoded NUL byte. Dot segments that would stay inside ("sub/./file.txt",
    // "sub/..") are refused as well rather than resolved.
    for (const std::string& path : std::vector<std::string>{"../../" + secretName, "sub/../../../" + secretName, "%2e%2e/%2E%2E/" + secretName,
                                   "..%2f..%2f" + secretName, "..%5c..%5c" + secretName, "sub/./file.txt",
                                   "sub%00/file.txt", "..", "sub/.."})
        EXPECT_EQ(body(path), "<none>") << path;
}

TEST(Gunzip, InflationIsBoundedAndNeedsAWholeStream)
{
    // One MiB of a single repeated byte packs into a small stream, which makes it a good test of
    // the output limit.
    const std::string text(1 << 20, 'a');
    const std::string packed = gzip(text);
    const std::vector<std::uint8_t> bytes(packed.begin(), packed.end());
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(app::GunzipBytes(bytes, out));
    EXPECT_EQ(out.size(), text.size());

    // A bomb: refused at the bound instead of filling memory.
    EXPECT_FALSE(app::GunzipBytes(bytes, out, 64 * 1024));
    // A failed inflation leaves out empty rather than holding the part inflated before the limit.
    EXPECT_TRUE(out.empty());

    // Truncated, empty, and trailing bytes after a whole stream.
    EXPECT_FALSE(app::GunzipBytes({bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)}, out));
    EXPECT_FALSE(app::GunzipBytes({}, out));
    auto trailing = bytes;
    trailing.insert(trailing.end(), {1, 2, 3});
    // Bytes after a complete gzip stream are ignored, and the full 1 MiB still comes out.
    EXPECT_TRUE(app::GunzipBytes(trailing, out));
    EXPECT_EQ(out.size(), text.size());
}

TEST(UiResources, FolderIsASettingAndAMissingIndexGetsANotice)
{
    {
        ScopedEnv setting(app::uiFolderVariable, "/opt/ui/");
        // A folder given by the variable is used with its trailing slash removed.
        EXPECT_EQ(app::getResourcesDirectory(), "/opt/ui");
    }
    {
        ScopedEnv setting(app::uiFolderVariable, nullptr);
        // With the variable unset, the folder is ui beside the executable.
        EXPECT_EQ(app::getResourcesDirectory(), app::executableDirectory() + "/ui");
    }
    TemporaryFolder folder;
    // Writing sub/<b>/x creates the directory sub/<b>, which holds no index page.
    folder.write("sub/<b>/x", "");
    const std::string empty = folder.file("sub/<b>");
    EXPECT_FALSE(app::hasIndexPage(empty));
    GzipResourceProvider provider(origin, empty);
    const auto notice = provider.onRequest(ResourceRequest{origin + "/index.html", true});
    ASSERT_TRUE(notice);
    const std::string page(notice->body.begin(), notice->body.end());
    // The notice names the folder with < and > written as HTML entities, so the name appears as
    // text rather than markup.
    EXPECT_NE(page.find(folder.file("sub/&lt;b&gt;")), std::string::npos) << page;
    // Only the navigation gets the notice; other requests to the folder without an index get no
    // response.
    EXPECT_FALSE(provider.onRequest(ResourceRequest{origin + "/app.js", false}));
}
