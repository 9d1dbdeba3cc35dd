/*
 * Gives tests a temporary folder, byte-exact file access, and thin wrappers that drive a
 * TZynWebDav against a running DavServer. Point sets the address and connects, Exchange sends one
 * raw request, and the remaining functions read the result back from the client's own headers,
 * listing and connection. Nothing is kept here between calls: the state is in the client passed
 * in, so a lookup describes whatever listing or answer that client holds at that moment.
 */
#include "tests/interop/InteropSupport.h"

#include "platform/TcpClient.h"
#include "tests/support/TestCertificates.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zyn::test {

namespace fs = std::filesystem;

const char* const AllPropBody = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                                "<D:propfind xmlns:D=\"DAV:\">\r\n"
                                "<D:allprop/>\r\n"
                                "</D:propfind>";

const char* const LockBody = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                             "<D:lockinfo xmlns:D=\"DAV:\">\r\n"
                             "<D:lockscope><D:exclusive/></D:lockscope>\r\n"
                             "<D:locktype><D:write/></D:locktype>\r\n"
                             "<D:owner>My Lock</D:owner></D:lockinfo>";

TempDir::TempDir() {
    std::string Template = fs::temp_directory_path().string() + "/zyn-interop-XXXXXX";
    // mkdtemp replaces the trailing X characters in place, so it needs a writable, null-terminated
    // copy of the template.
    std::vector<char> Name(Template.begin(), Template.end());
    Name.push_back('\0');
    if (::mkdtemp(Name.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    FPath = Name.data();
}

TempDir::~TempDir() {
    std::error_code Ec;
    // The error_code overload reports a failed removal through Ec, where the other overload would
    // throw out of the destructor.
    fs::remove_all(FPath, Ec);
}

std::string ReadFile(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    if (!In)
        throw std::runtime_error("cannot read " + Name);
    std::ostringstream Out;
    // An empty file sets failbit on Out, because no characters are inserted; str() still returns
    // an empty string.
    Out << In.rdbuf();
    return Out.str();
}

void WriteFile(const std::string& Name, const std::string& Bytes) {
    std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    // A failed open leaves the stream in a failed state, so this check after the write catches
    // that as well.
    if (!Out)
        throw std::runtime_error("cannot write " + Name);
}

std::string BinaryBytes(std::size_t Count, unsigned Seed) {
    std::string Bytes(Count, '\0');
    std::uint32_t X = Seed * 2654435761u + 1;
    for (std::size_t I = 0; I < Count; ++I) {
        X = X * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of a generator modulo 2^32 repeat quickly: with
        // this odd multiplier and odd increment, the lowest bit just alternates. The same Count
        // and Seed give the same bytes.
        Bytes[I] = static_cast<char>(X >> 24);
    }
    return Bytes;
}

void Point(TZynWebDav& Dav, const DavServer& Server, const std::string& Path, int Port) {
    Dav.SetHost(Server.Host());
    Dav.SetPort(Port != 0 ? Port : Server.Port());
    // A server over TLS has a certificate from the test CA.
    Dav.SetSecure(Server.Tls());
    Dav.SetCaFile(Server.Tls() ? TestCertificates().CaFile : "");
    Dav.SetPath(Path);
    Dav.Connect();
}

// Does not judge the answer; callers check FStatusCode themselves.
void Exchange(TZynWebDav& Dav, TDAVMethod Method, const std::string& URI,
              const std::vector<std::string>& Headers, const std::string& Body) {
    Dav.PrepareRequest(Method, URI);
    for (const auto& Line : Headers)
        Dav.FRequestHeaders.Add(Line);
    Dav.FRequestBody.Write(Body);
    Dav.Execute(Dav.FRequestBody, Dav.FResponseBody);
}

void Probe(TZynWebDav& Dav, const std::string& URI) {
    Exchange(Dav, dmPROPFIND, URI, {"Depth: 0"});
}

TResourcePtr SelectByName(TZynWebDav& Dav, const std::string& Name) {
    for (std::int32_t I = 0; I < Dav.Count(); ++I) {
        TResourcePtr R = Dav.GetResource(I);
        if (R && R->FName == Name) {
            // Download, LockResource and DeleteResource act on the selected item, so tests call
            // this first. With duplicate names the lowest index wins.
            Dav.SetItemIndex(I);
            return R;
        }
    }
    return nullptr;
}

std::string ListedNames(const TZynWebDav& Dav) {
    std::string Names;
    for (std::int32_t I = 0; I < Dav.Count(); ++I) {
        TResourcePtr R = Dav.GetResource(I);
        // A null entry shows as "?", and an empty listing gives [].
        Names += (I ? ", \"" : "\"") + (R ? R->FName : std::string("?")) + "\"";
    }
    return "[" + Names + "]";
}

std::string ResponseHeader(const TZynWebDav& Dav, const std::string& Name) {
    auto Lower = [](std::string S) {
        for (char& C : S)
            C = static_cast<char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
        return S;
    };
    const std::string Wanted = Lower(Name);
    for (std::int32_t I = 1; I < Dav.FResponseHeaders.Count(); ++I) {
        const std::string& Line = Dav.FResponseHeaders[I];
        auto Colon = Line.find(':');
        if (Colon == std::string::npos || Lower(Line.substr(0, Colon)) != Wanted)
            continue;
        auto Begin = Line.find_first_not_of(" \t", Colon + 1);
        auto End = Line.find_last_not_of(" \t\r");
        // For "ETag: x " Begin and End are both 6, so the length is 1 and the result is "x". The
        // first matching header wins.
        return Begin == std::string::npos ? "" : Line.substr(Begin, End - Begin + 1);
    }
    return "";
}

std::set<int> ClientPortsTo(TZynWebDav& Dav) {
    // The client holds at most one connection; its local port names it.
    if (const int port = Dav.Client().LocalPort(); port != 0)
        return {port};
    return {};
}

bool WaitForServerClose(TZynWebDav& Dav, int LimitSeconds) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(LimitSeconds);
    // A limit of 0 returns false without looking at the connection.
    while (std::chrono::steady_clock::now() < Deadline) {
        if (Dav.Client().IsStale())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace zyn::test
