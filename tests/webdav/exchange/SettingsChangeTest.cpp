// Connection settings changed while a connection is open: the next exchange
// runs on a connection made with the settings as they stand, so that a
// request (and its credentials) never goes out in the clear after TLS was
// asked for, nor to the server of the settings before.
#include "ExchangeFixture.h"

#include <functional>

namespace zyn::test {
namespace {

TEST(SettingsChange, ChangedConnectionSettingDropsTheOpenConnection) {
    TScriptedServer other({Answer(OkAnswer)});
    struct TCase {
        const char* Name;
        std::function<void(TZynWebDav&)> Change;
        bool Drops;
        bool Secure; // the next exchange asks for TLS (and finds a plain server)
    };
    const TCase cases[] = {
        {"TLS asked for", [](TZynWebDav& D) { D.SetSecure(true); }, true, true},
        {"TLS field written directly", [](TZynWebDav& D) { D.FSecure = true; }, false, true},
        {"another host", [](TZynWebDav& D) { D.SetHost("localhost"); }, true, false},
        {"another port", [&](TZynWebDav& D) { D.SetPort(other.Port()); }, true, false},
        {"another CA file", [](TZynWebDav& D) { D.SetCaFile("/nowhere/ca.pem"); }, true, false},
        {"other trusted fingerprints", [](TZynWebDav& D) { D.SetTrustedFingerprints({"AA:BB"}); },
         true, false},
        {"the same host", [](TZynWebDav& D) { D.SetHost("127.0.0.1"); }, false, false},
        {"the same port", [](TZynWebDav& D) { D.SetPort(D.FPort); }, false, false},
        {"TLS off as it was", [](TZynWebDav& D) { D.SetSecure(false); }, false, false},
        {"another user", [](TZynWebDav& D) { D.SetUser("bob"); }, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server({Answer(OkAnswer), Answer(OkAnswer)});
        TZynWebDav dav;
        dav.SetHost("127.0.0.1");
        dav.SetPort(server.Port());
        dav.SetUser("alice");
        dav.SetPassword("secret");
        dav.Client().ReadTimeoutMs = 500;
        dav.Client().ConnectTimeoutMs = 500;
        auto get = [&] {
            return ErrorOf([&] {
                dav.PrepareRequest(dmGET, "/f");
                dav.Execute(dav.FRequestBody, dav.FResponseBody);
            });
        };
        ASSERT_EQ(get(), "");
        ASSERT_TRUE(dav.Client().Connected());
        c.Change(dav);
        EXPECT_EQ(dav.Client().Connected(), !c.Drops);
        const std::string error = get();
        if (c.Secure) {
            // The handshake fails against the plain server; nothing more
            // went out in the clear.
            EXPECT_NE(error, "");
            EXPECT_EQ(server.Requests().size(), 1u);
            continue;
        }
        EXPECT_EQ(error, "");
        EXPECT_EQ(dav.FResponseBody.DataString(), "ok");
        if (c.Name == std::string("another port")) {
            EXPECT_EQ(other.Requests().size(), 1u);
            continue;
        }
        EXPECT_EQ(server.Requests().size(), 2u);
        EXPECT_EQ(server.Connections(), c.Drops ? 2 : 1);
    }
}

} // namespace
} // namespace zyn::test
