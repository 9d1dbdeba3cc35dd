// HAR files of the exchange log, read back with Qt's JSON parser and held
// against the field list of HAR 1.2: every required member present with its
// type, the timings adding up, credentials masked, bodies as text or base64.
#include "tests/webdav/exchange/ExchangeFixture.h"
#include "webdav/ExchangeLog.h"
#include "webdav/HarWriter.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sstream>

namespace zyn::test {
namespace {

// Writes exchange records as HAR text, parses it again and checks it on two levels. ExpectHar12
// goes through the whole structure and works for any log: required members, their types, valid
// dates and timings that add up. The tests then look at single values that depend on what the
// server sent. One test uses real exchanges recorded by a log attached to the client, the other a
// record built by hand, which allows a body cut at a known place. A text that does not parse is
// reported and yields an empty object, so later checks fail as well.
QJsonObject Parse(const std::string& Text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray(Text.data(), static_cast<qsizetype>(Text.size())), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

// Each member named, of its type: "s" string, "n" number, "a" array, "o" object.
void ExpectMembers(const QJsonObject& O,
                   std::initializer_list<std::pair<const char*, char>> Members,
                   const std::string& Where) {
    for (const auto& [name, type] : Members) {
        // A missing member comes back as an undefined value, which is of none of the four types,
        // so one check covers both absence and a wrong type.
        const QJsonValue v = O.value(QString::fromLatin1(name));
        const bool ok = type == 's'   ? v.isString()
                        : type == 'n' ? v.isDouble()
                        : type == 'a' ? v.isArray()
                                      : v.isObject();
        EXPECT_TRUE(ok) << Where << "." << name << " missing or not of type " << type;
    }
}

void ExpectNameValuePairs(const QJsonArray& A, const std::string& Where) {
    // An empty array passes, as a request without a query has no pairs to show.
    for (const QJsonValue& v : A)
        ExpectMembers(v.toObject(), {{"name", 's'}, {"value", 's'}}, Where);
}

void ExpectHar12(const QJsonObject& Root, std::size_t Entries) {
    const QJsonObject log = Root.value("log").toObject();
    ExpectMembers(log, {{"version", 's'}, {"creator", 'o'}, {"entries", 'a'}}, "log");
    EXPECT_EQ(log.value("version").toString(), "1.2");
    ExpectMembers(log.value("creator").toObject(), {{"name", 's'}, {"version", 's'}}, "creator");
    const QJsonArray entries = log.value("entries").toArray();
    // A failed ASSERT leaves only this function. The calling test goes on with its own checks.
    ASSERT_EQ(static_cast<std::size_t>(entries.size()), Entries);
    for (const QJsonValue& e : entries) {
        const QJsonObject entry = e.toObject();
        ExpectMembers(entry,
                      {{"startedDateTime", 's'},
                       {"time", 'n'},
                       {"request", 'o'},
                       {"response", 'o'},
                       {"cache", 'o'},
                       {"timings", 'o'}},
                      "entry");
        // The text has to parse as an ISO date with milliseconds; otherwise the result is not a
        // valid date.
        EXPECT_TRUE(
            QDateTime::fromString(entry.value("startedDateTime").toString(), Qt::ISODateWithMs)
                .isValid());
        const QJsonObject request = entry.value("request").toObject();
        ExpectMembers(request,
                      {{"method", 's'},
                       {"url", 's'},
                       {"httpVersion", 's'},
                       {"cookies", 'a'},
                       {"headers", 'a'},
                       {"queryString", 'a'},
                       {"headersSize", 'n'},
                       {"bodySize", 'n'}},
                      "request");
        ExpectNameValuePairs(request.value("headers").toArray(), "request.headers");
        ExpectNameValuePairs(request.value("queryString").toArray(), "request.queryString");
        // Not every request has a body, so postData may be absent, but if it is there it has to be
        // complete.
        if (request.contains("postData"))
            ExpectMembers(request.value("postData").toObject(), {{"mimeType", 's'}, {"text", 's'}},
                          "postData");
        const QJsonObject response = entry.value("response").toObject();
        ExpectMembers(response,
                      {{"status", 'n'},
                       {"statusText", 's'},
                       {"httpVersion", 's'},
                       {"cookies", 'a'},
                       {"headers", 'a'},
                       {"content", 'o'},
                       {"redirectURL", 's'},
                       {"headersSize", 'n'},
                       {"bodySize", 'n'}},
                      "response");
        ExpectNameValuePairs(response.value("headers").toArray(), "response.headers");
        ExpectMembers(response.value("content").toObject(), {{"size", 'n'}, {"mimeType", 's'}},
                      "content");
        const QJsonObject timings = entry.value("timings").toObject();
        ExpectMembers(timings, {{"send", 'n'}, {"wait", 'n'}, {"receive", 'n'}}, "timings");
        double sum = 0;
        for (const char* t : {"blocked", "dns", "connect", "send", "wait", "receive", "ssl"}) {
            // An absent timing is read as -1, the value HAR uses for a phase that does not apply.
            // Optional phases pass with it, while send, wait and receive have to be at least 0 and
            // so must be present.
            const double v = timings.value(t).toDouble(-1);
            const bool required = std::string_view(t) == "send" || std::string_view(t) == "wait" ||
                                  std::string_view(t) == "receive";
            EXPECT_GE(v, required ? 0 : -1) << t;
            // Leaves out the -1 values, which would otherwise lower the sum.
            if (v > 0)
                sum += v;
        }
        // "time" is the sum of the timings that apply (to the printed precision).
        EXPECT_NEAR(entry.value("time").toDouble(), sum, 0.01);
    }
}

// Returns the value of the first header with this name, whatever its case, or a null string if
// there is none.
QString Header(const QJsonArray& Headers, const char* Name) {
    for (const QJsonValue& v : Headers)
        if (v.toObject().value("name").toString().compare(Name, Qt::CaseInsensitive) == 0)
            return v.toObject().value("value").toString();
    return {};
}

class HarTest : public ExchangeTest {
protected:
    HarTest() { Dav.SetExchangeLog(&Log); }
    // The log is a member of this class and goes before the client in the base class, so it is
    // detached first.
    ~HarTest() override { Dav.SetExchangeLog(nullptr); }
    std::string Har() const {
        std::ostringstream out;
        WriteHar(Log, out);
        return out.str();
    }
    TExchangeLog Log;
};

TEST_F(HarTest, WritesRealExchangesAsValidHar12) {
    // The length is given because the bytes include a NUL, which would end a plain C string early.
    // Together with the last byte they cannot pass as text.
    const std::string binary("\x89PNG\r\n\x1a\n\0\xff", 10);
    // The Content-Length of 17 counts bytes, not characters: each of the two non-ASCII letters
    // takes two bytes in UTF-8. Too small a number would cut the body, too large a one would leave
    // the client waiting.
    Serve({Answer("HTTP/1.1 207 Multi-Status\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"
                  "Content-Length: 17\r\n\r\n<a>gr\xc3\xbc\xc3\x9f \"x\"</a>"),
           Answer("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nX-Odd: caf\xe9\r\n"
                  "Content-Length: 10\r\n\r\n" +
                  binary),
           Answer("HTTP/1.1 301 Moved\r\nLocation: /dav/\r\nContent-Length: 0\r\n\r\n"),
           Answer(OkAnswer)});
    Log.KeepCredentials = true; // the file masks them all the same
    Dav.SetUser("alice");
    Dav.SetPassword("secret");
    // The query has one pair with a value and one name without, and both have to appear in
    // queryString, which makes two entries.
    Dav.PrepareRequest(dmPROPFIND, "/dav/?a=1&b");
    Dav.FRequestHeaders.Add("Depth: 1");
    Dav.FRequestBody.Write("<propfind/>", 11);
    Dav.Execute(Dav.FRequestBody, Dav.FResponseBody);
    // Read before the second Serve below, since the first entry's URL has to name the port in use
    // at that time.
    const std::string FirstPort = std::to_string(Server->Port());
    Run(dmGET, "/i.png");
    // Switched on just before the request that is redirected. This one Run makes two records, the
    // 301 and the request that follows it.
    Dav.SetFollowRedirects(true);
    Run(dmGET, "/dav");
    Serve({}); // closes without an answer
    EXPECT_NE(TryRun(), "");

    const std::string har = Har();
    EXPECT_EQ(har.find("c2VjcmV0"), std::string::npos); // no Base64 of the password
    const QJsonObject root = Parse(har);
    // Five entries: the PROPFIND, the image, the redirect, its second hop and the failed request.
    ExpectHar12(root, 5);
    const QJsonArray entries = root.value("log").toObject().value("entries").toArray();
    const QJsonObject first = entries[0].toObject();
    const QJsonObject request = first.value("request").toObject();
    EXPECT_EQ(request.value("method").toString(), "PROPFIND");
    EXPECT_EQ(request.value("url").toString().toStdString(),
              "http://127.0.0.1:" + FirstPort + "/dav/?a=1&b");
    // KeepCredentials is on, so the record holds the real header; the masking seen here is done
    // while the file is written.
    EXPECT_EQ(Header(request.value("headers").toArray(), "Authorization"), "Basic ********");
    EXPECT_EQ(request.value("queryString").toArray().size(), 2);
    EXPECT_EQ(request.value("postData").toObject().value("text").toString(), "<propfind/>");
    EXPECT_EQ(request.value("bodySize").toInt(), 11);
    const QJsonObject response = first.value("response").toObject();
    EXPECT_EQ(response.value("status").toInt(), 207);
    EXPECT_EQ(response.value("statusText").toString(), "Multi-Status");
    // The UTF-8 body has to come back as readable text, with the quotes inside it properly escaped
    // in the JSON.
    EXPECT_EQ(response.value("content").toObject().value("text").toString(),
              QString::fromUtf8("<a>gr\xc3\xbc\xc3\x9f \"x\"</a>"));
    EXPECT_EQ(response.value("content").toObject().value("mimeType").toString(),
              "text/xml; charset=\"utf-8\"");
    EXPECT_GE(first.value("timings").toObject().value("connect").toDouble(), 0);

    const QJsonObject image = entries[1].toObject().value("response").toObject();
    const QJsonObject content = image.value("content").toObject();
    // JSON strings hold Unicode text and not arbitrary bytes, so this body is stored in Base64 and
    // marked as such. Decoding it has to give back all ten bytes.
    EXPECT_EQ(content.value("encoding").toString(), "base64");
    EXPECT_EQ(QByteArray::fromBase64(content.value("text").toString().toLatin1()),
              QByteArray(binary.data(), 10));
    // A header byte that is no UTF-8 is read as Latin-1.
    EXPECT_EQ(Header(image.value("headers").toArray(), "X-Odd"), QString::fromUtf8("caf\xc3\xa9"));
    // The second request ran on the connection of the first, so it has no connect phase, while the
    // first entry shows 0 or more.
    EXPECT_EQ(entries[1].toObject().value("timings").toObject().value("connect").toDouble(), -1);

    const QJsonObject moved = entries[2].toObject();
    // The Location value is kept as the server sent it, without being resolved to a full URL.
    EXPECT_EQ(moved.value("response").toObject().value("redirectURL").toString(), "/dav/");
    EXPECT_TRUE(entries[3].toObject().value("comment").toString().startsWith("hop 1"));

    const QJsonObject failed = entries[4].toObject();
    // With no answer there is no status, and 0 stands for that. The entry still has a full
    // response object, as ExpectHar12 demands, and the comment carries the explanation.
    EXPECT_EQ(failed.value("response").toObject().value("status").toInt(), 0);
    EXPECT_FALSE(failed.value("comment").toString().isEmpty());
}

TEST(Har, SaysHowMuchOfACutBodyItHolds) {
    TExchangeRecord r;
    r.Method = "GET";
    r.Target = "/big";
    // The host is stored without brackets. The URL has to add them, as the colons would otherwise
    // be taken for a port separator, and it leaves out port 80 as the default for http.
    r.Host = "::1";
    r.Port = 80;
    r.RequestHead = {"GET /big HTTP/1.1", "Host: [::1]"};
    r.ResponseHead = {"HTTP/1.1 200 OK", "Content-Length: 1000"};
    r.StatusCode = 200;
    // The size tells how long the body was and the start holds what was kept, here 3 of 1000
    // bytes. The difference is what brings the comment into the entry.
    r.ResponseBodySize = 1000;
    r.ResponseBodyStart = "abc";
    // No other time is set in this record, yet the timings written from it still have to add up to
    // "time".
    r.TotalMs = 5;
    std::ostringstream out;
    // This form takes a plain list of records, so no log is needed.
    WriteHar(std::vector<TExchangeRecord>{r}, out);
    const QJsonObject root = Parse(out.str());
    ExpectHar12(root, 1);
    const QJsonObject entry = root.value("log").toObject().value("entries").toArray()[0].toObject();
    EXPECT_EQ(entry.value("request").toObject().value("url").toString(), "http://[::1]/big");
    const QJsonObject content = entry.value("response").toObject().value("content").toObject();
    EXPECT_EQ(content.value("size").toInt(), 1000);
    EXPECT_EQ(content.value("text").toString(), "abc");
    EXPECT_EQ(content.value("comment").toString(), "first 3 of 1000 bytes kept");
}

} // namespace
} // namespace zyn::test
