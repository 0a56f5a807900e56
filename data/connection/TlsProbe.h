#pragma once

#include "data/connection/ConnectionSettings.h"

#include <QString>

namespace data {

// What a look at a server's TLS found, before anything of a login is sent.
struct TlsProbe
{
    bool reached = false;   // the server's greeting was read
    bool offersTls = false; // the greeting offers TLS
    bool verified = false;  // with verify: the handshake ended with the certificate accepted
    QString problem;        // why not, in Portuguese; empty when all asked for held
};

// The client library of Debian's Qt 6.4 driver falls back to a plain link,
// login included, when the server offers no TLS, and checks the server's
// certificate chain but never the host name in it. So before the library
// connects, the terminal reads the server's greeting itself, and with
// `verify` also starts TLS as the library does (the protocol's TLS request,
// then the handshake) and checks the certificate against the `ca` file and
// the host name it connects to. The connection is then dropped: nothing of
// a login is sent. Every wait is bounded by timeoutMs.
TlsProbe probeServerTls(const QString& host, int port, const ConnectionSettings& settings, bool verify,
                        int timeoutMs);

// A host the client library reaches through the local socket, never the
// network ("localhost" or none): no TLS is needed there.
bool isLocalSocketHost(const QString& host);

} // namespace data
