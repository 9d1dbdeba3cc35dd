#pragma once
// The canned answers the scripted server sends, built from one vocabulary:
// an answer with its Content-Length, the follow-up answer that shows the
// client goes on, and the 207 body a listing reads (multistatus, response
// elements, the properties of a collection and of a file).
#include <string>
#include <string_view>

namespace zyn::test {

// "HTTP/1.1 " Status, then Lines as they are (each ending in CR LF), then
// the Content-Length of Body, the empty line and Body.
std::string Http(std::string_view Status, std::string_view Body, std::string_view Lines = {});

// The complete answer a follow-up exchange expects: 200 with the body "ok".
inline const std::string OkAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// A 207 body: the XML declaration, the multistatus start tag on a line of
// its own, Responses as they are, the end tag and a line end.
std::string MultiStatus(std::string_view Responses);

// One response element with a D: prefix and one propstat whose prop holds
// Props, and a line end.
std::string Response(std::string_view HRef, std::string_view Props,
                     std::string_view Status = "HTTP/1.1 200 OK");

// The prop of a collection, and of a file of Length bytes.
inline const std::string CollectionProps = "<D:resourcetype><D:collection/></D:resourcetype>";
std::string FileProps(std::string_view Length);

} // namespace zyn::test
