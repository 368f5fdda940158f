// SPDX-License-Identifier: GPL-3.0-or-later
// The connection settings: what "connection.toml" may hold and how a bad value is reported, the
// order in which the file, the environment and the command line win, and the file written back.
#include "catalog/connection_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "web/connections.h"
#include "web/download.h"
#include "web/retry.h"

namespace tickora {
namespace {

using test::ReadFileBytes;
using test::ScopedWorkDir;
using test::WriteFileBytes;

// Clears every TICKORA_* connection variable for the test and afterwards.
class CleanEnvironment : public ::testing::Test {
  protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        for (const ConnectionKeyInfo& info : ConnectionKeys()) {
            unsetenv(info.envVar);
        }
    }
};

struct UrlCase {
    const char* url;
    bool good;
};

TEST(ConnectionUrl, OnlyHttpUrlsWithAHostNameASite) {
    const UrlCase cases[] = {
        {"http://127.0.0.1:8053", true},
        {"https://quotes.example/", true},
        {"HTTP://Quotes.Example:80/base", true},
        {"http://[::1]:8053", true},
        {"http://user@host", true},
        {"ftp://quotes.example", false},
        {"http://", false},
        {"http:///path", false},
        {"http://:8053", false},
        {"http://host:", false},
        {"http://host:0", false},
        {"http://host:65536", false},
        {"http://host:80x", false},
        {"http://[::1", false},
        {"http://[x]", false},
        {"http://a@b@c", false},
        {"http://host:8080:1", false},
        {"http://ho st", false},
        {"http://host/?q=1", false},
        {"http://host#top", false},
        {"quotes.example", false},
        {"", false},
    };
    for (const UrlCase& c : cases) {
        EXPECT_EQ(CheckSiteUrl(c.url).empty(), c.good) << c.url;
    }
}

struct FileCase {
    const char* text;
    ConnectionLayer expected;
    const char* error;  // a part of the one message expected; nullptr for none
};

TEST(ConnectionFile, GoodKeysAreKeptAndEachBadOneIsNamedWithTheFile) {
    ConnectionLayer everything;
    everything.site = "http://a.example";
    everything.quoteHost = "http://q.example:81";
    everything.tableHost = "https://t.example";
    everything.profileHost = "http://p.example";
    everything.retries = 3;
    everything.paceMs = 500;
    everything.pageTimeout = 60;
    everything.connections = 4;
    ConnectionLayer transport;
    transport.streams = 100;
    transport.http2 = "prior-knowledge";
    transport.caFile = "/etc/ssl/company ca.pem";
    transport.proxy = "socks5://proxy.example:1080";
    transport.noProxy = "localhost,.example";
    ConnectionLayer retriesOnly;
    retriesOnly.retries = 2;

    const FileCase cases[] = {
        {"", {}, nullptr},
        {"# only a comment\n", {}, nullptr},
        {"site = \"http://a.example\"\nquote_host = \"http://q.example:81\"\n"
         "table_host = \"https://t.example\"\nprofile_host = \"http://p.example\"\n"
         "retries = 3\npace_ms = 500\npage_timeout = 60\nconnections = 4\n",
         everything, nullptr},
        {"streams = 100\nhttp2 = \"prior-knowledge\"\nca_file = \"/etc/ssl/company ca.pem\"\n"
         "proxy = \"socks5://proxy.example:1080\"\nno_proxy = \"localhost,.example\"\n",
         transport, nullptr},
        {"retries = 2\nstreams = 101\n", retriesOnly,
         "streams must be a whole number from 1 to 100 (got 101)"},
        {"retries = 2\nhttp2 = \"on\"\n", retriesOnly,
         "http2 must be auto, prior-knowledge or off (got 'on')"},
        {"retries = 2\nhttp2 = true\n", retriesOnly, "http2 must be auto, prior-knowledge or off"},
        {"retries = 2\nproxy = \"ftp://proxy.example\"\n", retriesOnly,
         "proxy must be an http://, https://, socks5:// or socks5h:// URL with a host"},
        {"retries = 2\nca_file = \"\"\n", retriesOnly, "ca_file must be a file name"},
        {"retries = 2\nno_proxy = \"a, b\"\n", retriesOnly,
         "no_proxy must be host names separated by commas, without blanks"},
        {"retries = 2\nretries_ = 1\n", retriesOnly,
         "/w/connection.toml:2: unknown key 'retries_'"},
        {"retries = 2\npace_ms = 60001\n", retriesOnly,
         "/w/connection.toml:2: pace_ms must be a whole number from 0 to 60000 (got 60001)"},
        {"retries = 2\nconnections = 0\n", retriesOnly,
         "connections must be a whole number from 1 to 16 (got 0)"},
        {"retries = 2\npage_timeout = 0\n", retriesOnly,
         "page_timeout must be a whole number from 1 to 3600 (got 0)"},
        {"retries = 2\npage_timeout = \"300\"\n", retriesOnly,
         "page_timeout must be a whole number from 1 to 3600 (got '300')"},
        {"retries = 2\nconnections = 2.5\n", retriesOnly, "connections must be a whole number"},
        {"retries = 2\nsite = \"ftp://a.example\"\n", retriesOnly,
         "site must be an http:// or https:// URL with a host (got 'ftp://a.example')"},
        {"retries = 2\nquote_host = 8053\n", retriesOnly,
         "quote_host must be an http:// or https:// URL with a host (got 8053)"},
        {"retries = 11\n", {}, "retries must be a whole number from 0 to 10 (got 11)"},
        {"retries = -1\n", {}, "retries must be a whole number from 0 to 10 (got -1)"},
        {"retries = 3\nretries = 4\n", {}, "/w/connection.toml:2:"},
        {"site = http://a.example\n", {}, "/w/connection.toml:1:"},
        {"[connection]\nretries = 3\n", {}, "unknown key 'connection'"},
    };
    for (const FileCase& c : cases) {
        const LayerLoad load = ParseConnectionFile(c.text, "/w/connection.toml");
        EXPECT_EQ(load.layer, c.expected) << c.text;
        if (c.error == nullptr) {
            EXPECT_TRUE(load.errors.empty()) << c.text << ": " << load.errors.front();
        } else {
            ASSERT_EQ(load.errors.size(), 1u) << c.text;
            EXPECT_NE(load.errors[0].find(c.error), std::string::npos)
                << c.text << "\n  gave: " << load.errors[0];
        }
    }
}

TEST(ConnectionUrl, OnlyHttpAndSocksUrlsWithAHostAProxy) {
    const UrlCase cases[] = {
        {"http://proxy.example:8080", true}, {"http://user:secret@proxy.example:8080/", true},
        {"https://proxy.example", true},     {"SOCKS5://127.0.0.1:1080", true},
        {"socks5h://[::1]:1080", true},      {"socks4://proxy.example", false},
        {"proxy.example:8080", false},       {"http://", false},
        {"http://proxy.example:0", false},   {"http://proxy.example/path", false},
        {"http://pro xy.example", false},
    };
    for (const UrlCase& c : cases) {
        EXPECT_EQ(CheckProxyUrl(c.url).empty(), c.good) << c.url;
    }
}

TEST_F(CleanEnvironment, TheFileIsWrittenWholeAndReadBackAsItWasSaved) {
    ScopedWorkDir dir;
    ConnectionLayer layer;
    layer.site = "http://quotes.example:8053/\"odd\\path";
    layer.retries = 0;
    layer.connections = 16;
    layer.http2 = "off";
    layer.caFile = "C:\\ca \"bundle\".pem";
    layer.proxy = "http://proxy.example:3128";
    ASSERT_EQ(SaveConnectionFile(layer, kConnectionFileName), "");
    const LayerLoad load = LoadConnectionFile(kConnectionFileName);
    EXPECT_TRUE(load.exists);
    EXPECT_TRUE(load.errors.empty());
    EXPECT_EQ(load.layer, layer);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                            std::filesystem::directory_iterator()),
              1)
        << "no side file is left behind";

    // A failed save leaves the old file as it was.
    const std::string before = ReadFileBytes(kConnectionFileName);
    const std::string error = SaveConnectionFile({}, "absent/connection.toml");
    EXPECT_NE(error.find("absent/connection.toml could not be written"), std::string::npos)
        << error;
    EXPECT_EQ(ReadFileBytes(kConnectionFileName), before);

    EXPECT_FALSE(LoadConnectionFile("missing.toml").exists);
    EXPECT_TRUE(LoadConnectionFile("missing.toml").errors.empty());
    WriteFileBytes("big.toml", std::string(70 * 1024, '#'));
    ASSERT_EQ(LoadConnectionFile("big.toml").errors.size(), 1u);
}

TEST_F(CleanEnvironment, ABadVariableIsNamedAndItsGoodNeighboursStay) {
    setenv("TICKORA_SITE", "http://env.example", 1);
    setenv("TICKORA_RETRIES", " 4 ", 1);
    setenv("TICKORA_PACE_MS", "fast", 1);
    setenv("TICKORA_CONNECTIONS", "17", 1);
    setenv("TICKORA_PAGE_TIMEOUT", "", 1);  // empty is not set
    const LayerLoad load = ConnectionLayerFromEnvironment();
    EXPECT_EQ(load.layer.site, "http://env.example");
    EXPECT_EQ(load.layer.retries, 4);
    EXPECT_FALSE(load.layer.paceMs);
    EXPECT_FALSE(load.layer.pageTimeout);
    ASSERT_EQ(load.errors.size(), 2u);
    EXPECT_EQ(load.errors[0],
              "TICKORA_PACE_MS must be a whole number from 0 to 60000 (got 'fast')");
    EXPECT_EQ(load.errors[1], "TICKORA_CONNECTIONS must be a whole number from 1 to 16 (got '17')");
}

struct MergeCase {
    const char* name;
    ConnectionLayer file;
    ConnectionLayer environment;
    ConnectionLayer commandLine;
    std::string quote, table, profile;
    std::string quoteOrigin;
    int retries;
    std::string retriesOrigin;
};

ConnectionLayer Site(const char* site) {
    ConnectionLayer layer;
    layer.site = site;
    return layer;
}

ConnectionLayer With(ConnectionLayer layer, ConnectionKey key, const char* text) {
    EXPECT_EQ(SetFromText(layer, key, text), "");
    return layer;
}

TEST(ConnectionMerge, TheCommandLineBeatsTheEnvironmentWhichBeatsTheFile) {
    const std::string d = kDefaultSite;
    const MergeCase cases[] = {
        {"nothing", {}, {}, {}, d, d, d, "default", 0, "default"},
        {"file",
         With(Site("http://f"), ConnectionKey::kRetries, "2"),
         {},
         {},
         "http://f",
         "http://f",
         "http://f",
         "connection.toml",
         2,
         "connection.toml"},
        {"environment over file",
         With(Site("http://f"), ConnectionKey::kRetries, "2"),
         With(Site("http://e"), ConnectionKey::kRetries, "5"),
         {},
         "http://e",
         "http://e",
         "http://e",
         "TICKORA_SITE",
         5,
         "TICKORA_RETRIES"},
        {"command line over both", Site("http://f"),
         With(Site("http://e"), ConnectionKey::kRetries, "5"),
         With(Site("http://c"), ConnectionKey::kRetries, "1"), "http://c", "http://c", "http://c",
         "--site", 1, "--retries"},
        {"a host key of one layer over its own site",
         With(Site("http://f"), ConnectionKey::kTableHost, "http://ft"),
         {},
         {},
         "http://f",
         "http://ft",
         "http://f",
         "connection.toml",
         0,
         "default"},
        {"a higher site over a lower host key",
         With({}, ConnectionKey::kQuoteHost, "http://fq"),
         Site("http://e"),
         {},
         "http://e",
         "http://e",
         "http://e",
         "TICKORA_SITE",
         0,
         "default"},
        {"a higher host key over a lower site",
         Site("http://f"),
         With({}, ConnectionKey::kProfileHost, "http://ep"),
         {},
         "http://f",
         "http://f",
         "http://ep",
         "connection.toml",
         0,
         "default"},
        {"what a higher layer leaves out stays", With({}, ConnectionKey::kRetries, "3"),
         Site("http://e"), With({}, ConnectionKey::kQuoteHost, "http://cq"), "http://cq",
         "http://e", "http://e", "--quote-host", 3, "connection.toml"},
    };
    for (const MergeCase& c : cases) {
        const ConnectionSettings s = MergeConnectionLayers(c.file, c.environment, c.commandLine);
        EXPECT_EQ(s.quoteHost.value, c.quote) << c.name;
        EXPECT_EQ(s.tableHost.value, c.table) << c.name;
        EXPECT_EQ(s.profileHost.value, c.profile) << c.name;
        EXPECT_EQ(s.quoteHost.origin, c.quoteOrigin) << c.name;
        EXPECT_EQ(s.retries.value, c.retries) << c.name;
        EXPECT_EQ(s.retries.origin, c.retriesOrigin) << c.name;
    }
}

// The access a job is given is the one the setters would have kept: hosts without their last
// '/', numbers within bounds, and what the settings do not say taken from the base.
TEST(SiteAccessOf, TrimsClampsAndKeepsTheBase) {
    struct Case {
        const char* name;
        const char* site;
        int retries;
        int connections;
        int streams;
        const char* host;
        int wantRetries;
        int wantConnections;
        int wantStreams;
    };
    const Case cases[] = {
        {"as given", "http://a.example", 3, 4, 8, "http://a.example", 3, 4, 8},
        {"slashes trimmed", "http://a.example:81//", 0, 1, 1, "http://a.example:81", 0, 1, 1},
        {"above the bounds", "http://a.example/", 99, 99, 999, "http://a.example", kMaxRetries,
         kMaxConnections, kMaxStreams},
        {"below the bounds", "http://a.example", -1, 0, 0, "http://a.example", 0,
         kMinConnections, kMinStreams},
    };
    for (const Case& c : cases) {
        ConnectionLayer layer;
        layer.site = c.site;
        layer.retries = c.retries;
        layer.connections = c.connections;
        layer.streams = c.streams;
        layer.pageTimeout = 5;
        SiteAccess base;
        base.retry.backoffBaseMs = 7;
        base.limits.stallTimeout = std::chrono::milliseconds(123);
        const SiteAccess access = SiteAccessOf(MergeConnectionLayers({}, {}, layer), base);
        EXPECT_EQ(access.hosts.quote, c.host) << c.name;
        EXPECT_EQ(access.hosts.table, c.host) << c.name;
        EXPECT_EQ(access.hosts.profile, c.host) << c.name;
        EXPECT_EQ(access.retry.retries, c.wantRetries) << c.name;
        EXPECT_EQ(access.connections, c.wantConnections) << c.name;
        EXPECT_EQ(access.transport.streams, c.wantStreams) << c.name;
        EXPECT_EQ(access.retry.backoffBaseMs, 7) << c.name;
        EXPECT_EQ(access.limits.stallTimeout, std::chrono::milliseconds(123)) << c.name;
        EXPECT_EQ(access.limits.pageTimeout, std::chrono::seconds(5)) << c.name;
    }
}

TEST_F(CleanEnvironment, TheMergedSettingsReachTheDownloadLayer) {
    ScopedWorkDir dir;
    WriteFileBytes(kConnectionFileName,
                   "site = \"http://file.example/\"\nretries = 2\npace_ms = 40\npage_timeout = 9\n"
                   "connections = 3\nhttp2 = \"prior-knowledge\"\nca_file = \"ca.pem\"\n");
    setenv("TICKORA_PACE_MS", "70", 1);
    setenv("TICKORA_PROXY", "socks5://proxy.example:1080", 1);
    ConnectionLayer commandLine;
    commandLine.pageTimeout = 12;
    commandLine.streams = 32;

    const ConnectionLoad load = LoadConnectionSettings(commandLine);
    EXPECT_TRUE(load.Errors().empty());
    SiteAccess base;
    base.retry.backoffBaseMs = 7;
    const SiteAccess access = SiteAccessOf(load.settings, base);
    EXPECT_EQ(access.hosts.quote, "http://file.example");
    EXPECT_EQ(access.hosts.profile, "http://file.example");
    EXPECT_EQ(access.retry.retries, 2);
    EXPECT_EQ(access.retry.paceMs, 70);
    EXPECT_EQ(access.retry.backoffBaseMs, 7) << "what the settings do not hold stays";
    EXPECT_EQ(access.limits.pageTimeout, std::chrono::seconds(12));
    EXPECT_EQ(access.limits.stallTimeout, base.limits.stallTimeout);
    EXPECT_EQ(access.connections, 3);
    const Transport& transport = access.transport;
    EXPECT_EQ(transport.streams, 32);
    EXPECT_EQ(transport.http2, Http2Mode::kPriorKnowledge);
    EXPECT_EQ(transport.caFile, "ca.pem");
    EXPECT_EQ(transport.proxy, "socks5://proxy.example:1080");
    EXPECT_EQ(transport.noProxy, "");
    // The lines of the new keys are new in this listing, after those that were there before.
    EXPECT_EQ(FormatConnectionSettings(load.settings),
              "quote-host: http://file.example/ (connection.toml)\n"
              "table-host: http://file.example/ (connection.toml)\n"
              "profile-host: http://file.example/ (connection.toml)\n"
              "retries: 2 (connection.toml)\n"
              "pace: 70 ms (TICKORA_PACE_MS)\n"
              "page-timeout: 12 s (--page-timeout)\n"
              "connections: 3 (connection.toml)\n"
              "streams: 32 (--streams)\n"
              "http2: prior-knowledge (connection.toml)\n"
              "ca-file: ca.pem (connection.toml)\n"
              "proxy: socks5://proxy.example:1080 (TICKORA_PROXY)\n"
              "no-proxy: none (default)\n");
}

}  // namespace
}  // namespace tickora
