/*
 * Builds whole HTTP answers and pieces of a multistatus body by appending the arguments to fixed
 * text. Nothing is escaped or checked, so callers pass text that already fits HTTP or XML.
 */
#include "tests/support/CannedAnswers.h"

namespace zyn::test {

std::string Http(std::string_view Status, std::string_view Body, std::string_view Lines) {
    std::string out = "HTTP/1.1 ";
    out.append(Status).append("\r\n").append(Lines);
    // The length is counted from Body: "ok" gives Content-Length: 2. The second CR LF is the empty
    // line that ends the headers.
    out.append("Content-Length: ").append(std::to_string(Body.size())).append("\r\n\r\n");
    return out.append(Body);
}

std::string MultiStatus(std::string_view Responses) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n";
    return out.append(Responses).append("</D:multistatus>\n");
}

std::string Response(std::string_view HRef, std::string_view Props, std::string_view Status) {
    std::string out = "<D:response><D:href>";
    out.append(HRef).append("</D:href><D:propstat><D:prop>").append(Props);
    out.append("</D:prop><D:status>").append(Status);
    return out.append("</D:status></D:propstat></D:response>\n");
}

std::string FileProps(std::string_view Length) {
    std::string out = "<D:getcontentlength>";
    return out.append(Length).append("</D:getcontentlength><D:resourcetype/>");
}

} // namespace zyn::test
