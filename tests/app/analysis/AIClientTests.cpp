/*
 * Checks AIClient: which base addresses are accepted, how endpoint paths join the base path, what
 * message a failed answer gives, and which services count as loopback. Acceptance is checked twice
 * per row, once through configuredURL and once through make, and the two must agree.
 */
#include <gtest/gtest.h>

#include "app/analysis/AIClient.hpp"

namespace tovra::app {
namespace {

TEST(AIClient, TheAddressRuleReadsTheTextAsWritten) {
    struct Row {
        const char* text;
        bool allowed;
    };
    const Row rows[] = {
        {"https://api.example.com", true},
        {"https://api.example.com:8443/tovra/", true},
        {"https://192.168.1.20", true},
        {"http://localhost", true},
        {"http://localhost:8080/api", true},
        {"http://127.0.0.1:9/", true},
        {"http://user@localhost:8080", true},
        {"", false},
        {"HTTPS://api.example.com", false},
        {"Https://api.example.com", false},
        {"http://LOCALHOST:8080", false},
        {"http://Localhost", false},
        {"http://127.1", false},  // a parser would read this as 127.0.0.1
        {"http://localhost.:8080", false},
        {"http://localhost.example.com", false},
        {"http://localhost@example.com/", false},
        {"http://192.168.1.20", false},
        {"http://[::1]:8080", false},
        {"http:localhost", false},
        {"ftp://localhost", false},
        {"ws://127.0.0.1", false},
        {"localhost:8080", false},
        {"//localhost", false},
        {"http://local host", false},
    };
    for (const auto& row : rows) {
        const auto url = AIClient::configuredURL(QString::fromUtf8(row.text));
        EXPECT_EQ(url.has_value(), row.allowed) << row.text;
        AppInfo info;
        info.apiBaseURL = QString::fromUtf8(row.text);
        // make must reach the same verdict from an AppInfo holding the same text.
        EXPECT_EQ(AIClient::make(info).has_value(), row.allowed) << row.text;
    }
}

// Exactly one trailing slash of the base path counts as the joint. "api/" gives "api/v1/analyze"
// and "api//" keeps one slash, giving "api//v1/analyze". A query stays after the joined path.
TEST(AIClient, PathsAreAppendedAfterTheBasePath) {
    struct Row {
        const char* base;
        const char* expected;
    };
    const Row rows[] = {
        {"https://x.example", "https://x.example/v1/analyze"},
        {"https://x.example/", "https://x.example/v1/analyze"},
        {"https://x.example/api", "https://x.example/api/v1/analyze"},
        {"https://x.example/api/", "https://x.example/api/v1/analyze"},
        {"https://x.example/api//", "https://x.example/api//v1/analyze"},
        {"http://127.0.0.1:8080/a/b?k=v", "http://127.0.0.1:8080/a/b/v1/analyze?k=v"},
    };
    for (const auto& row : rows) {
        const AIClient client{QUrl(QString::fromUtf8(row.base))};
        EXPECT_EQ(client.endpoint(QStringLiteral("v1/analyze")).toString().toStdString(), row.expected)
            << row.base;
    }
}

// A JSON object with a string "error" field gives that string, even when it is empty. Any other
// body gives "HTTP <status>", as in "HTTP 429" for an HTML body.
TEST(AIClient, TheMessageOfAFailedAnswer) {
    struct Row {
        const char* body;
        int status;
        const char* expected;
    };
    const Row rows[] = {
        {R"({"error":"slow down"})", 429, "slow down"},
        {R"({"error":""})", 500, ""},
        {R"({"error":"ağ yoğun"})", 503, "ağ yoğun"},
        {"<html>Too Many Requests</html>", 429, "HTTP 429"},
        {R"({"error":5})", 500, "HTTP 500"},
        {R"(["error"])", 500, "HTTP 500"},
        {R"({"message":"x"})", 404, "HTTP 404"},
        {"", 0, "HTTP 0"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(AIClient::serverMessage(QByteArray(row.body), row.status).toStdString(), row.expected)
            << row.body;
    }
}

// "[::1]" counts as loopback here even over https, although the address rule refuses it; a private
// LAN address is not loopback.
TEST(AIClient, LoopbackServicesAreRecognised) {
    EXPECT_TRUE(AIClient{QUrl(QStringLiteral("http://localhost:8080"))}.isLoopback());
    EXPECT_TRUE(AIClient{QUrl(QStringLiteral("http://127.0.0.1"))}.isLoopback());
    EXPECT_TRUE(AIClient{QUrl(QStringLiteral("https://[::1]:8443"))}.isLoopback());
    EXPECT_FALSE(AIClient{QUrl(QStringLiteral("https://api.example.com"))}.isLoopback());
    EXPECT_FALSE(AIClient{QUrl(QStringLiteral("https://192.168.1.20"))}.isLoopback());
}

}  // namespace
}  // namespace tovra::app
